// The keyboard: mnemonics on every menu, tab, button, check box and field label (one letter each,
// none twice in a window, in either language), the standard shortcuts, Delete in the list, a
// visible focus, and a tab order that reads as the eye does.
#include "AppFixture.h"
#include "FilesList.h"
#include "MainWindow.h"
#include "ProgressWindow.h"
#include "TabView.h"
#include "Tarnwick.h"
#include "core/Translations.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <map>

namespace {

// A main window whose dispatch only records the codes it is handed.
class ListeningWindow : public TarnwickWindow {
public:
    ListeningWindow() : TarnwickWindow(TarnwickApp::Instance()->Store(), ThePlatform()) {}
    std::vector<uint32_t> received;
    void MessageReceived(const Message& message) override { received.push_back(message.what); }
};

// What a test calls a focusable control: its view name, or its field's for a field's part.
std::string NameOf(const QWidget* widget)
{
    if (qobject_cast<const QTabBar*>(widget))
        return "tabs";
    for (; widget; widget = widget->parentWidget()) {
        if (!widget->objectName().isEmpty())
            return widget->objectName().toStdString();
    }
    return {};
}

class Keyboard : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        window = std::make_unique<ListeningWindow>();
        // Three entries, the middle one selected: every button of the Files tab is enabled.
        for (const char* name : {"/music/a.wav", "/music/b.wav", "/music/c.wav"})
            window->List()->AddFile(name);
        window->List()->Select(1);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // Types `keys` ("Alt+G", "Ctrl+S", "Alt+L, X") into whatever has the keyboard.
    void Type(const QKeySequence& keys)
    {
        for (int i = 0; i < keys.count(); ++i) {
            QWidget* target = QApplication::activePopupWidget();
            if (!target)
                target = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
            QTest::keyClick(target, keys[i].key(), keys[i].keyboardModifiers());
            DeliverPostedEvents(); // menus open and close in the event loop
            // Alt and a menu's letter opens the menu for the next key.
            if (i + 1 < keys.count() && keys[i].keyboardModifiers() & Qt::AltModifier) {
                EXPECT_TRUE(
                    QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 60000));
            }
        }
    }

    std::unique_ptr<ListeningWindow> window;
};

struct KeyCase {
    int tab;           // the tab in front before the keys
    const char* keys;  // as a QKeySequence reads them
    uint32_t posts;    // the command the window receives, or 0
    const char* focus; // the control that has the focus afterwards, or null
    int tabAfter;      // the tab in front afterwards
    const char* opens; // the pop-up menu that opens, or null
};

const KeyCase kKeyCases[] = {
    {0, "Ctrl+N", MSG_NEW_LIST, nullptr, 0, nullptr},
    {0, "Ctrl+O", MSG_OPEN_LIST, nullptr, 0, nullptr},
    {0, "Ctrl+S", MSG_SAVE_LIST, nullptr, 0, nullptr},
    {0, "Ctrl+Shift+S", MSG_SAVE_LIST_AS, nullptr, 0, nullptr},
    {0, "Alt+L, A", MSG_SAVE_LIST_AS, nullptr, 0, nullptr},
    {0, "Alt+O", MSG_ADD_FOLDER, nullptr, 0, nullptr},
    {0, "Ctrl+Q", MSG_CLOSE, nullptr, 0, nullptr},
    {0, "Alt+L, N", MSG_NEW_LIST, nullptr, 0, nullptr},
    {0, "Alt+L, S", MSG_SAVE_LIST, nullptr, 0, nullptr},
    {0, "Alt+L, O", MSG_OPEN_LIST, nullptr, 0, nullptr},
    {0, "Alt+L, X", MSG_CLOSE, nullptr, 0, nullptr},
    {0, "Alt+H, R", MSG_README, nullptr, 0, nullptr},
    {0, "Alt+E", MSG_ENCODE, nullptr, 0, nullptr},
    {0, "Alt+X", MSG_CLOSE, nullptr, 0, nullptr},
    {0, "Alt+A", MSG_ADD_FILES, nullptr, 0, nullptr},
    {0, "Alt+R", MSG_REMOVE_FILES, nullptr, 0, nullptr},
    {0, "Alt+U", MSG_MOVE_UP, nullptr, 0, nullptr},
    {0, "Alt+D", MSG_MOVE_DOWN, nullptr, 0, nullptr},
    {1, "Alt+F", 0, nullptr, 0, nullptr},
    {0, "Alt+G", 0, nullptr, 1, nullptr},
    {0, "Alt+P", 0, nullptr, 2, nullptr},
    {1, "Alt+B", 0, "BitRateField", 1, "BitRate"},
    {1, "Alt+Q", 0, "QualityField", 1, "Quality"},
    {1, "Alt+M", 0, "OutputModeField", 1, "OutputMode"},
    {1, "Alt+R", 0, "OutputPlaceField", 1, "OutputPlace"},
    {1, "Alt+D", 0, "OutputDirText", 1, nullptr},
    {1, "Alt+O", MSG_SELECT_OUTPUT_DIR, nullptr, 1, nullptr},
    {1, "Alt+Y", 0, "DisablePsycho", 1, nullptr},
    {1, "Alt+K", 0, "KeepOptions", 1, nullptr},
    {2, "Alt+O", 0, "GogoLocation", 2, nullptr},
    {2, "Alt+W", MSG_LOCATE_GOGO, nullptr, 2, nullptr},
    {2, "Alt+C", 0, "DontCloseOnAdd", 2, nullptr},
    {2, "Alt+U", 0, "DontClearOnOpen", 2, nullptr},
    {2, "Alt+S", 0, "SelfRegisterMIMEType", 2, nullptr},
    {2, "Alt+I", MSG_INSTALL_MIME_NOW, nullptr, 2, nullptr},
    {2, "Alt+D", MSG_DELETE_MIME_NOW, nullptr, 2, nullptr},
};

} // namespace

TEST_F(Keyboard, ShortcutsAndMnemonicsReachTheirControls)
{
    for (const KeyCase& c : kKeyCases) {
        SCOPED_TRACE(std::string(c.keys) + " on tab " + std::to_string(c.tab));
        // Each case starts in the active window, as a person at the keyboard has it: a pop-up closed
        // at once may leave no window active on a busy machine.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        Find<TabView>(window.get(), "TabView")->setCurrentIndex(c.tab);
        window->received.clear();
        // A field's pop-up menu runs its own event loop: it is closed as soon as it shows.
        std::string opened;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, window.get(), [&opened] {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                opened = NameOf(popup);
                popup->close();
            }
        });
        if (c.opens)
            closer.start(20);
        Type(QKeySequence(QString::fromLatin1(c.keys)));
        if (c.opens) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !opened.empty(); }, 60000));
            EXPECT_EQ(opened, c.opens);
            closer.stop();
        }
        if (c.posts) {
            // A button's mnemonic presses it as a click would, after a moment.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !window->received.empty(); }, 60000));
            EXPECT_EQ(window->received, std::vector<uint32_t>{c.posts});
        }
        if (c.focus) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return NameOf(window->focusWidget()) == c.focus; }, 60000))
                << NameOf(window->focusWidget());
        }
        EXPECT_EQ(Find<TabView>(window.get(), "TabView")->currentIndex(), c.tabAfter);
        EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }, 60000));
    }
}

TEST_F(Keyboard, DeleteInTheListRemovesTheSelection)
{
    window->List()->setFocus();
    QTest::keyClick(window->List(), Qt::Key_Delete);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->received.empty(); }, 60000));
    EXPECT_EQ(window->received, std::vector<uint32_t>{MSG_REMOVE_FILES});

    // Nothing selected: "Remove" is off, and so is Delete.
    window->List()->DeselectAll();
    window->received.clear();
    QTest::keyClick(window->List(), Qt::Key_Delete);
    DeliverPostedEvents();
    EXPECT_TRUE(window->received.empty());
}

TEST_F(Keyboard, TabGoesThroughEachTabAsTheEyeReads)
{
    const std::vector<std::string> orders[] = {
        {"tabs", "FilesList", "MoveUp", "MoveDown", "AddFolder", "AddFiles", "RemoveFiles", "EncodeButton",
         "CloseButton"},
        {"tabs", "BitRateField", "QualityField", "OutputModeField", "OutputDirText", "OutputDirButton",
         "DisablePsycho", "DeleteWave", "OutputPlaceField", "KeepOptions", "EncodeButton", "CloseButton"},
        {"tabs", "GogoLocation", "SetGogoLocation", "DontCloseOnAdd", "DontClearOnOpen",
         "SelfRegisterMIMEType", "RegisterMIMETypeNow", "UnregisterMIMETypeNow", "EncodeButton",
         "CloseButton"},
    };
    for (int tab = 0; tab < 3; ++tab) {
        SCOPED_TRACE("tab " + std::to_string(tab));
        Find<TabView>(window.get(), "TabView")->setCurrentIndex(tab);
        Find<TabView>(window.get(), "TabView")->tabBar()->setFocus(Qt::TabFocusReason);
        std::vector<std::string> seen;
        for (size_t i = 0; i <= orders[tab].size(); ++i) {
            seen.push_back(NameOf(QApplication::focusWidget()));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        std::vector<std::string> expected = orders[tab];
        expected.push_back("tabs"); // and round again
        EXPECT_EQ(seen, expected);
    }
}

TEST_F(Keyboard, TheListShowsTheFocus)
{
    FilesList* list = window->List();
    for (bool empty : {false, true}) {
        SCOPED_TRACE(empty ? "empty list" : "three entries");
        if (empty)
            list->Clear();
        Find<QPushButton>(window.get(), "CloseButton")->setFocus(Qt::TabFocusReason);
        const QImage unfocused = list->grab().toImage();
        // Reached by the keyboard, the focus shows on the list, on its first entry when it has one.
        Find<TabView>(window.get(), "TabView")->tabBar()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), list);
        EXPECT_EQ(list->CurrentIndex(), empty ? -1 : 0);
        EXPECT_NE(list->grab().toImage(), unfocused);
    }
}

// Every control the user can reach has a mnemonic of its own in its window, in English and German.
TEST_F(Keyboard, MnemonicsAreThereAndDistinctInEachLanguage)
{
    for (const QLocale& locale : {QLocale(QLocale::English), QLocale(QLocale::German)}) {
        InstallTranslations(locale);
        ListeningWindow main;
        TarnwickProgressWindow progress(&main);
        main.show();
        progress.show();
        for (int tab = 0; tab < 3; ++tab) {
            Find<TabView>(&main, "TabView")->setCurrentIndex(tab);
            for (QWidget* top : {static_cast<QWidget*>(&main), static_cast<QWidget*>(&progress)}) {
                SCOPED_TRACE(locale.name().toStdString() + ", tab " + std::to_string(tab) + ", " +
                             top->windowTitle().toStdString());
                std::vector<QString> labels;
                if (top == &main) {
                    for (QAction* menu : Find<QMenuBar>(&main, "MenuBar")->actions()) {
                        labels.push_back(menu->text());
                        std::map<QKeySequence, QString> items;
                        for (QAction* item : menu->menu()->actions()) {
                            if (item->isSeparator())
                                continue;
                            EXPECT_FALSE(QKeySequence::mnemonic(item->text()).isEmpty())
                                << item->text().toStdString();
                            const auto [at, fresh] =
                                items.emplace(QKeySequence::mnemonic(item->text()), item->text());
                            EXPECT_TRUE(fresh)
                                << item->text().toStdString() << " and " << at->second.toStdString();
                        }
                    }
                    for (int i = 0; i < Find<TabView>(&main, "TabView")->count(); ++i)
                        labels.push_back(Find<TabView>(&main, "TabView")->tabText(i));
                }
                for (QAbstractButton* button : top->findChildren<QAbstractButton*>()) {
                    // A menu field's button is reached through its label.
                    if (button->isVisible() && button->window() == top &&
                        !qobject_cast<QTabBar*>(button->parentWidget()) &&
                        !(qobject_cast<QPushButton*>(button) && qobject_cast<QPushButton*>(button)->menu()))
                        labels.push_back(button->text());
                }
                for (QLabel* label : top->findChildren<QLabel*>()) {
                    if (label->isVisible() && label->window() == top && label->buddy())
                        labels.push_back(label->text());
                }
                std::map<QKeySequence, QString> keys;
                for (const QString& label : labels) {
                    const QKeySequence key = QKeySequence::mnemonic(label);
                    EXPECT_FALSE(key.isEmpty()) << label.toStdString() << " has no mnemonic";
                    const auto [at, fresh] = keys.emplace(key, label);
                    EXPECT_TRUE(key.isEmpty() || fresh)
                        << label.toStdString() << " and " << at->second.toStdString() << " share "
                        << key.toString().toStdString();
                }
            }
        }
    }
    InstallTranslations(QLocale(QLocale::English));
}
