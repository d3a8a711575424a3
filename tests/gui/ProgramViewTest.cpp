// The Program options tab: what it shows at start, and how its controls change the settings.
#include "ProgramView.h"
#include "AppFixture.h"
#include "Controls.h"
#include "FilePanel.h"
#include "MainWindow.h"
#include "TabView.h"
#include "Tarnwick.h"
#include "core/Settings.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>

namespace {

// Checks the Program options tab in both directions: stored settings must appear in its controls,
// and each change to a control must reach the application's store. Every test calls Open() itself
// instead of leaving it to the set-up, so that it can write settings beforehand. Since the effects
// of clicks and keys may travel as queued events, Deliver() runs the event loop between an action
// and its check. The tear-down deletes the window and clears the application's pointer to it
// before the base fixture finishes.
class ProgramTab : public AppFixture {
protected:
    void Open()
    {
        // The options are read before the window is built, so that the view starts out with the
        // stored values.
        app->ReadOptions();
        window = new TarnwickWindow(TarnwickApp::Instance()->Store(), ThePlatform());
        app->SetMainWindow(window);
        view = Find<ProgramView>(window, "Program options");
    }
    void TearDown() override
    {
        delete window;
        app->SetMainWindow(nullptr);
        AppFixture::TearDown();
    }

    QPushButton* Button(const char* name) const
    {
        return view->findChild<QPushButton*>(QString::fromLatin1(name));
    }
    QLabel* GogoLocationLabel() const { return Find<QLabel>(view, "GogoLocationLabel"); }
    QLineEdit* GogoLocationText() const { return Find<QLineEdit>(view, "GogoLocation"); }
    QCheckBox* DontCloseOnAddBox() const { return Find<QCheckBox>(view, "DontCloseOnAdd"); }
    QCheckBox* DontClearOnOpenBox() const { return Find<QCheckBox>(view, "DontClearOnOpen"); }
    QCheckBox* SelfRegisterBox() const { return Find<QCheckBox>(view, "SelfRegisterMIMEType"); }
    // The Gogo panel, once the view has made it.
    FilePanel* LocateGogoPanel() const { return view->findChild<FilePanel*>(); }
    // Handles what is pending without waiting for more, so a message that takes several hops may
    // need several calls, as with the panel's choice below.
    static void Deliver() { QCoreApplication::processEvents(); }

    TarnwickApp* app = TarnwickApp::Instance();
    TarnwickWindow* window = nullptr;
    ProgramView* view = nullptr;
};

TEST_F(ProgramTab, FirstStartShowsTheDefaults)
{
    Open();
    // The expected path is worked out from the fixture's executable, so the test does not depend
    // on where it runs.
    EXPECT_EQ(GogoLocationText()->text(), QString::fromStdString(DefaultGogoLocation(executable)));
    EXPECT_FALSE(DontCloseOnAddBox()->isChecked());
    EXPECT_FALSE(DontClearOnOpenBox()->isChecked());
    EXPECT_TRUE(SelfRegisterBox()->isChecked());

    EXPECT_EQ(view->objectName(), QStringLiteral("Program options"));
    EXPECT_EQ(Spoken(GogoLocationLabel()->text()), QStringLiteral("Gogo location:"));
    ASSERT_TRUE(GogoLocationText());
    EXPECT_EQ(Spoken(DontCloseOnAddBox()->text()),
              QStringLiteral("Do not close \"Add files panel\" on adding files"));
    EXPECT_EQ(Spoken(DontClearOnOpenBox()->text()),
              QStringLiteral("Do not clear current list when opening another list"));
    EXPECT_EQ(Spoken(SelfRegisterBox()->text()), QStringLiteral("Self-install MIME type on startup"));
    EXPECT_EQ(Spoken(Button("SetGogoLocation")->text()), QStringLiteral("Browse..."));
    EXPECT_EQ(Spoken(Button("RegisterMIMETypeNow")->text()), QStringLiteral("Install MIME type now"));
    EXPECT_EQ(Spoken(Button("UnregisterMIMETypeNow")->text()), QStringLiteral("Delete MIME type now"));

    // Asks the view itself, because the fixture's look-up of the same name finds a panel only
    // after the view has made one.
    FilePanel* panel = view->LocateGogoPanel();
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Locate Gogo"));
    EXPECT_EQ(panel->labelText(QFileDialog::Accept), QStringLiteral("Select"));
    EXPECT_EQ(panel->fileMode(), QFileDialog::ExistingFile);
    // Without this option Qt's dialog would hand back the file behind a link, and the link's own
    // path would be lost.
    EXPECT_TRUE(panel->testOption(QFileDialog::DontResolveSymlinks));
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(ProgramTab, StoredSettingsAreShown)
{
    // Each value differs from what a first start shows, so settings that were not read would be
    // noticed for every control.
    Settings stored;
    stored.gogoLocation = "/opt/encoders/gogo";
    stored.dontCloseOnAdd = true;
    stored.dontClearOnOpen = true;
    stored.selfRegisterMimeType = false;
    WriteSettings(ThePlatform(), executable, stored);
    Open();
    EXPECT_EQ(GogoLocationText()->text(), QStringLiteral("/opt/encoders/gogo"));
    EXPECT_TRUE(DontCloseOnAddBox()->isChecked());
    EXPECT_TRUE(DontClearOnOpenBox()->isChecked());
    EXPECT_FALSE(SelfRegisterBox()->isChecked());
}

TEST_F(ProgramTab, CheckBoxesChangeTheirSettingAtOnce)
{
    Open();
    // Ties each box to its setting through a pointer to member. The order must match the list that
    // all() returns, because expected[i] is addressed by the index in this table.
    const std::pair<QCheckBox*, bool Settings::*> bindings[] = {
        {DontCloseOnAddBox(), &Settings::dontCloseOnAdd},
        {DontClearOnOpenBox(), &Settings::dontClearOnOpen},
        {SelfRegisterBox(), &Settings::selfRegisterMimeType},
    };
    for (size_t i = 0; i < std::size(bindings); ++i) {
        const auto [box, setting] = bindings[i];
        const auto all = [this] {
            return std::vector<bool>{app->Store().DontCloseOnAdd(), app->Store().DontClearOnOpen(),
                                     app->Store().SelfRegisterMimeType()};
        };
        const bool initial = app->Store().Values().*setting;
        std::vector<bool> expected = all();
        // Two clicks per box, there and back: self-install starts at true, so it goes to false and
        // then to true again. That leaves the settings as found for the next box.
        for (bool value : {!initial, initial}) {
            // Aims at the indicator near the left edge, because the middle of a wide box may lie
            // beyond the part that reacts to a click.
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
            Deliver();
            EXPECT_EQ(box->isChecked(), value) << box->objectName().toStdString();
            expected[i] = value;
            // Comparing all three settings shows that the other two stayed as they were.
            EXPECT_EQ(all(), expected) << box->objectName().toStdString() << " changes its setting only";
        }
    }
}

TEST_F(ProgramTab, TypingChangesTheLocationAtEveryEdit)
{
    Open();
    QLineEdit* field = GogoLocationText();
    field->setFocus();
    // With everything selected, the first key replaces the default location, so the field goes
    // from "/" to "/x" and on to "/x/gogo".
    field->selectAll();
    for (char c : std::string("/x/gogo")) {
        QTest::keyClick(field, c);
        Deliver();
        // Checked inside the loop, so a field that passed on its text only when editing ends would
        // fail at the first key.
        EXPECT_EQ(app->Store().GogoLocation(), field->text().toStdString());
    }
    QTest::keyClick(field, Qt::Key_Backspace);
    Deliver();
    EXPECT_EQ(app->Store().GogoLocation(), "/x/gog");

    // The setting keeps 1023 bytes and its NUL: the field takes no more.
    const std::string longest = "/" + std::string(1022, 'a');
    view->SetGogoLocation(longest);
    // Moves the cursor without selecting, since a key typed over a selection would replace text
    // and not test the limit.
    field->end(false);
    QTest::keyClick(field, 'b');
    // Sent as a key event with its own text, because keyClick with a char covers ASCII only. The
    // letter takes two bytes in UTF-8.
    QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString::fromUtf8("\xc3\xa9"), Qt::NoModifier);
    Deliver();
    EXPECT_EQ(field->text().toStdString(), longest);
    EXPECT_EQ(app->Store().GogoLocation(), longest);
}

TEST_F(ProgramTab, ChosenLinkKeepsTheLinksOwnPath)
{
    Open();
    const std::string real = dir + "/bin/gogo-real";
    const std::string link = dir + "/bin/gogo";
    std::ofstream(real) << "#!/bin/sh\n";
    // Unlike the output directory on the other tab, which is stored as the link's target, this
    // path must remain the link.
    std::filesystem::create_symlink(real, link);
    // Queued before the click, because the panel answers when it is shown.
    FilePanel::AnswerNext({{link}, {}, {}});

    QTest::mouseClick(Button("SetGogoLocation"), Qt::LeftButton);
    Deliver(); // the button's command shows the panel, which answers
    Deliver(); // the choice reaches the window through the application
    ASSERT_NE(LocateGogoPanel(), nullptr);
    EXPECT_EQ(LocateGogoPanel()->TimesShown(), 1);
    EXPECT_EQ(GogoLocationText()->text().toStdString(), link);
    EXPECT_EQ(app->Store().GogoLocation(), link);

    // A path the setting cannot hold is refused, not cut short into another file's.
    Message tooLong(MSG_GOGO_CHOSEN);
    // 1101 bytes, well over the 1023 that fit. The message goes straight to the application, so
    // the refusal does not rely on the limit on typing.
    tooLong.refs = {"/" + std::string(1100, 'x')};
    app->MessageReceived(tooLong);
    // Stops here if there is no alert, because the next line indexes the list.
    ASSERT_EQ(Alert::Shown().size(), 1u);
    EXPECT_EQ(Alert::Shown()[0].title, QStringLiteral("GogoLocationTooLong"));
    EXPECT_EQ(app->Store().GogoLocation(), link);
    EXPECT_EQ(GogoLocationText()->text().toStdString(), link);
}

TEST_F(ProgramTab, MimeButtonsActWhateverSelfInstallSays)
{
    Open();
    // Switched off so that the buttons can be seen to work without it.
    SelfRegisterBox()->setChecked(false);
    QTest::mouseClick(Button("RegisterMIMETypeNow"), Qt::LeftButton);
    Deliver();
    QTest::mouseClick(Button("UnregisterMIMETypeNow"), Qt::LeftButton);
    Deliver();
    // One alert for each button, in the order of the clicks.
    ASSERT_EQ(Alert::Shown().size(), 2u);
    EXPECT_EQ(Alert::Shown()[0].text, QStringLiteral("MIME type successfully installed."));
    EXPECT_EQ(Alert::Shown()[1].text, QStringLiteral("MIME type successfully deleted."));
}

TEST_F(ProgramTab, ControlsStandWhereTheFrameRulesPutThem)
{
    Open();
    // Positions count only once this tab is the current one and the window has been laid out on
    // screen.
    Find<TabView>(window, "TabView")->setCurrentIndex(2);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // The last pixel column, to match QRect's right(), which lies inside the rectangle.
    const int W = view->width() - 1;
    // The field at 115, "Browse..." 5 right of its last pixel, at the right edge.
    const QRect browse = Button("SetGogoLocation")->geometry();
    const QRect field = GogoLocationText()->geometry();
    EXPECT_EQ(std::min(browse.top(), field.top()), 0);
    EXPECT_EQ(browse.right(), W);
    EXPECT_EQ(browse.left(), field.right() + 5);
    EXPECT_EQ(field.left(), 115);
    EXPECT_EQ(GogoLocationLabel()->geometry().left(), 0);

    // Rows 5 below the last pixel of the one above.
    int above = std::max(browse.bottom(), field.bottom());
    for (QCheckBox* box : {DontCloseOnAddBox(), DontClearOnOpenBox(), SelfRegisterBox()}) {
        EXPECT_EQ(box->geometry().topLeft(), QPoint(0, above + 5)) << box->objectName().toStdString();
        // The boxes keep their natural size and are not stretched to the width of the tab.
        EXPECT_EQ(box->size(), box->sizeHint());
        above = box->geometry().bottom();
    }
    const QRect install = Button("RegisterMIMETypeNow")->geometry();
    const QRect remove = Button("UnregisterMIMETypeNow")->geometry();
    EXPECT_EQ(install.top(), above + 5);
    EXPECT_GT(install.left(), 0);
    // The gap between the two buttons is one pixel less than that between rows: 4 beyond an
    // inclusive right edge leaves three empty columns.
    EXPECT_EQ(remove.topLeft(), QPoint(install.right() + 4, install.top()));
    for (QWidget* child : view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // A panel that belongs to the view is a window with screen coordinates, so the view's
        // rectangle says nothing about it.
        if (!child->isWindow()) {
            EXPECT_TRUE(view->rect().contains(child->geometry())) << child->objectName().toStdString();
        }
    }
}

} // namespace
