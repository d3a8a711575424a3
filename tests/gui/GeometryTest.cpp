// Every window at the default font and at a large one, in English and German: each control lies
// inside its parent, no two overlap, and no text is cut short.
#include "Alert.h"
#include "AppFixture.h"
#include "FilesList.h"
#include "MainWindow.h"
#include "ProgressWindow.h"
#include "TabView.h"
#include "core/Translations.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QMessageBox>
#include <QTabBar>
#include <QTest>

namespace {

// Names a widget for traces and failure messages by its class, followed by its object name when it
// has one.
std::string Describe(const QWidget* widget)
{
    const QString name = widget->objectName();
    return std::string(widget->metaObject()->className()) + (name.isEmpty() ? "" : " " + name.toStdString());
}

// Checks a window on screen as it stands.
void ExpectLaidOut(QWidget* top)
{
    SCOPED_TRACE(top->windowTitle().toStdString());
    // The search is recursive, so nested widgets are reached too, and each is measured only
    // against its own parent and siblings.
    for (QWidget* widget : top->findChildren<QWidget*>()) {
        // Pages of tabs not in front are hidden and drop out here, as do child widgets that are
        // windows of their own, which the parent need not enclose.
        if (!widget->isVisible() || widget->window() != top)
            continue;
        SCOPED_TRACE(Describe(widget));
        const QWidget* parent = widget->parentWidget();
        // Both rectangles are in the parent's coordinates, so no mapping is needed.
        EXPECT_TRUE(parent->rect().contains(widget->geometry())) << "outside " << Describe(parent);
        for (const QObject* object : parent->children()) {
            const auto* other = qobject_cast<const QWidget*>(object);
            // The pointer comparison takes each pair of siblings once, so an overlap is reported
            // once and not from both sides.
            if (other && other != widget && other->isVisible() && !other->isWindow() && other < widget) {
                EXPECT_FALSE(other->geometry().intersects(widget->geometry()))
                    << "overlaps " << Describe(other);
            }
        }
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            // A wrapped label may be narrower than its hint, so what counts is the height its text
            // needs at the width it was given.
            if (label->wordWrap()) {
                EXPECT_GE(label->height(), label->heightForWidth(label->width()));
            } else {
                EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
                EXPECT_GE(label->height(), label->sizeHint().height()) << label->text().toStdString();
            }
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            // The tab bar's scroll arrows would hide tabs: there must be none.
            EXPECT_FALSE(qobject_cast<const QTabBar*>(parent)) << "the tabs do not fit";
            EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
            EXPECT_GE(button->height(), button->sizeHint().height()) << button->text().toStdString();
        } else if (auto* field = qobject_cast<QLineEdit*>(widget)) {
            // Only the height matters: a line edit scrolls long text sideways.
            EXPECT_GE(field->height(), field->sizeHint().height());
        } else if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
            for (int i = 0; i < tabs->count(); ++i) {
                EXPECT_TRUE(tabs->rect().contains(tabs->tabRect(i))) << tabs->tabText(i).toStdString();
                // The ampersand marks the shortcut letter and is not drawn, so it must not count
                // towards the width. tabText() returns a copy, so the tab keeps its marker.
                EXPECT_GE(tabs->tabRect(i).width(),
                          tabs->fontMetrics().horizontalAdvance(tabs->tabText(i).remove(QLatin1Char('&'))))
                    << tabs->tabText(i).toStdString();
            }
        } else if (auto* menus = qobject_cast<QMenuBar*>(widget)) {
            for (QAction* menu : menus->actions())
                EXPECT_TRUE(menus->rect().contains(menus->actionGeometry(menu)))
                    << menu->text().toStdString();
        }
    }
}

// Sizes are read only once the window is exposed, since layouts settle when it is shown.
void Show(QWidget* window)
{
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
}

// The parameters are the language and the factor applied to the default font's size.
class Geometry : public AppFixture,
                 public ::testing::WithParamInterface<std::tuple<QLocale::Language, double>> {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // Kept before scaling, both as the base for the factor and for TearDown() to put back.
        defaultFont = QApplication::font();
        const auto [language, scale] = GetParam();
        InstallTranslations(QLocale(language));
        QFont font = defaultFont;
        font.setPointSizeF(defaultFont.pointSizeF() * scale);
        // Font and translations are set for the whole application, before the test body builds its
        // window. A default of 10 points becomes 17.5 at the factor 1.75.
        QApplication::setFont(font);
    }
    void TearDown() override
    {
        // Both settings outlive the test, so they are put back for whichever test runs next in
        // this process.
        QApplication::setFont(defaultFont);
        InstallTranslations(QLocale(QLocale::English));
        AppFixture::TearDown();
    }
    QFont defaultFont;
};

TEST_P(Geometry, EveryWindowFitsItsTexts)
{
    TarnwickApp* app = TarnwickApp::Instance();
    TarnwickWindow window(app->Store(), ThePlatform());
    // Entries longer than the list is wide: the list scrolls, nothing else grows.
    window.List()->AddFile("/music/" + std::string(300, 'x') + ".wav");
    // Each tab has to be brought to the front in turn, because ExpectLaidOut() passes over hidden
    // pages.
    for (int tab = 0; tab < Find<TabView>(&window, "TabView")->count(); ++tab) {
        SCOPED_TRACE("tab " + std::to_string(tab));
        Find<TabView>(&window, "TabView")->setCurrentIndex(tab);
        Show(&window);
        ExpectLaidOut(&window);
    }
    // The window keeps its size at the default font, and only grows from there.
    EXPECT_GE(window.width(), 441);
    EXPECT_GE(window.height(), 301);
    // The exact size is pinned for English at factor 1.0 alone; German or the larger font may need
    // more room.
    if (std::get<1>(GetParam()) == 1.0 && std::get<0>(GetParam()) == QLocale::English) {
        EXPECT_EQ(window.size(), QSize(441, 301));
    }

    Show(window.ProgressWindow());
    ExpectLaidOut(window.ProgressWindow());
    window.ProgressWindow()->hide();

    app->AboutRequested();
    // Stops the test before front() could be called on an empty list.
    ASSERT_EQ(Alert::Shown().size(), 1u);
    // The alert is kept as a record, so a real message box is built from it to be measured.
    const std::unique_ptr<QMessageBox> about = Alert::Build(Alert::Shown().front());
    Show(about.get());
    ExpectLaidOut(about.get());
}

INSTANTIATE_TEST_SUITE_P(Fonts, Geometry,
                         ::testing::Combine(::testing::Values(QLocale::English, QLocale::German),
                                            ::testing::Values(1.0, 1.75)),
                         [](const auto& param) {
                             // Gives names such as EnglishDefaultFont and GermanLargeFont. Test
                             // names must be unique, so a third language or factor needs its own
                             // word here: it would otherwise be called German or LargeFont and
                             // clash.
                             return std::string(std::get<0>(param.param) == QLocale::English ? "English"
                                                                                             : "German") +
                                    (std::get<1>(param.param) == 1.0 ? "DefaultFont" : "LargeFont");
                         });

} // namespace
