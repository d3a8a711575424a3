// Alerts: every button answers to Alt and a letter, and a long text scrolls inside a box that stays
// on the screen.
#include "Alert.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Checks how Alert prepares a box, without running one modally: first the labels with their
// mnemonics, as plain lists, then the geometry of a real box that is built and shown. Neither test
// uses a fixture or intercepts alerts.
TEST(Alert, EveryButtonGetsAMnemonicOfItsOwn)
{
    const struct {
        QStringList labels;
        // In the second case "Save" takes S, so "Skip" falls to K and "Stop saving" to T. "Open"
        // gives up O to the later "&Other", so marked letters count before any are handed out.
        // With no letter left, the second "a" stays bare.
        QStringList expected;
    } cases[] = {
        {{QStringLiteral("Replace"), QStringLiteral("Skip these files"), QStringLiteral("Cancel")},
         {QStringLiteral("&Replace"), QStringLiteral("&Skip these files"), QStringLiteral("&Cancel")}},
        // A word's first letter where it is free, else the next free one.
        {{QStringLiteral("Save"), QStringLiteral("Skip"), QStringLiteral("Stop saving")},
         {QStringLiteral("&Save"), QStringLiteral("S&kip"), QStringLiteral("S&top saving")}},
        // A label's own mnemonic is kept, and its letter is not given again.
        {{QStringLiteral("Open"), QStringLiteral("&Other")},
         {QStringLiteral("O&pen"), QStringLiteral("&Other")}},
        {{QStringLiteral("Abbrechen"), QStringLiteral("Ändern")},
         {QStringLiteral("&Abbrechen"), QStringLiteral("&Ändern")}},
        {{QStringLiteral("OK")}, {QStringLiteral("&OK")}},
        {{QStringLiteral("a"), QStringLiteral("a")}, {QStringLiteral("&a"), QStringLiteral("a")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.labels.join(QLatin1Char('|')).toStdString());
        EXPECT_EQ(Alert::WithMnemonics(c.labels), c.expected);
    }
}

TEST(Alert, ALongTextScrollsAndTheBoxWithItsButtonsStaysOnTheScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Three lines fit as they are, while 400 would make a box far taller than the screen.
    for (const int lines : {3, 400}) {
        SCOPED_TRACE(lines);
        QStringList text;
        for (int i = 0; i < lines; ++i)
            text << QStringLiteral(
                        "/music/album %1/track %1.flac: kept, only uncompressed sound files are deleted")
                        .arg(i);
        // Shown with show(), which returns at once, so the test can measure it; the pointer also
        // frees the box when an ASSERT leaves early.
        const std::unique_ptr<QMessageBox> box =
            Alert::Build({QStringLiteral("EncodeNotes"),
                          text.join(QLatin1Char('\n')),
                          {QStringLiteral("Show MP3s"), QStringLiteral("OK")},
                          Alert::Info,
                          1});
        box->show();
        // Positions and frame are settled only once the window is exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
        EXPECT_TRUE(screen.contains(box->frameGeometry())) << "box " << box->width() << "x" << box->height();
        for (QPushButton* button : box->findChildren<QPushButton*>()) {
            // A button's own geometry is relative to its parent, so it is mapped to global
            // coordinates before being compared with the screen.
            const QRect shown(button->mapToGlobal(QPoint(0, 0)), button->size());
            EXPECT_TRUE(screen.contains(shown)) << button->text().toStdString();
        }
        // Holds both ways: the long text must have the scroll area and the short one must not.
        EXPECT_EQ(box->findChild<QScrollArea*>(QStringLiteral("AlertText")) != nullptr, lines > 3);
        box->close();
    }
}

} // namespace
