/*
 * Shows modal alerts and returns the index of the pressed button or, while intercepting, records
 * each alert and takes the answer from a queue without a dialog. Go settles the buttons, then
 * either takes the recording path or has Build make the message box, runs it and looks for the
 * clicked button. Build finds the title by the alert's name, gives the labels mnemonics and moves
 * a long text into a scroll area. The records, the queue and the switch are static and so shared
 * by all callers; answers are queued after Intercept, which empties both lists.
 */
#include "Alert.h"

#include "Tarnwick.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <utility>

std::vector<Alert::Record> Alert::shown;
std::deque<int> Alert::nextAnswers;
bool Alert::intercepting = false;

// Both lists are emptied whether interception starts or stops, so nothing carries over from one
// test to the next. Records have to be read before the call that stops it.
void Alert::Intercept(bool on)
{
    intercepting = on;
    shown.clear();
    nextAnswers.clear();
}

// Goes through a fixed table from the top and translates the matching title at each call. Names
// may share a title, as the three save errors do, so only the name tells such alerts apart.
QString Alert::TitleFor(const QString& name)
{
    // QT_TRANSLATE_NOOP only marks a string for the translation tools. Its context has to equal
    // the one given to translate() below, or no translation is found and the English text is
    // shown.
    static const std::pair<const char*, const char*> kTitles[] = {
        {"EncodeErrors", QT_TRANSLATE_NOOP("Alert", "Encoding errors")},
        {"EncodeNotes", QT_TRANSLATE_NOOP("Alert", "Encoding finished")},
        {"OutputCollision", QT_TRANSLATE_NOOP("Alert", "Files that would overwrite each other")},
        {"ExistingOutputs", QT_TRANSLATE_NOOP("Alert", "MP3 files that already exist")},
        {"UnwritableNames", QT_TRANSLATE_NOOP("Alert", "Names the output directory cannot hold")},
        {"OutputFolder", QT_TRANSLATE_NOOP("Alert", "Output directory")},
        {"Mp3IsSource", QT_TRANSLATE_NOOP("Alert", "MP3 files that would be their own output")},
        {"QuitDuringRun", QT_TRANSLATE_NOOP("Alert", "Quit while encoding?")},
        {"ShowMp3sFailed", QT_TRANSLATE_NOOP("Alert", "The MP3 folder could not be shown")},
        {"EncodeFailed", QT_TRANSLATE_NOOP("Alert", "Gogo not found")},
        {"LaunchFailed", QT_TRANSLATE_NOOP("Alert", "Gogo could not be started")},
        {"AboutDialog", QT_TRANSLATE_NOOP("Alert", "About Tarnwick")},
        {"MimeInstalled", QT_TRANSLATE_NOOP("Alert", "Install the list file type")},
        {"MimeDeleted", QT_TRANSLATE_NOOP("Alert", "Delete the list file type")},
        {"ReadmeDialog", QT_TRANSLATE_NOOP("Alert", "Readme")},
        {"ReadmeOpenError", QT_TRANSLATE_NOOP("Alert", "Readme")},
        {"SaveChanges", QT_TRANSLATE_NOOP("Alert", "Unsaved changes")},
        {"NoSoundFiles", QT_TRANSLATE_NOOP("Alert", "No sound files")},
        {"FilesLeftOut", QT_TRANSLATE_NOOP("Alert", "Files left out")},
        {"SaveOpenError", QT_TRANSLATE_NOOP("Alert", "The list could not be saved")},
        {"SaveWriteError", QT_TRANSLATE_NOOP("Alert", "The list could not be saved")},
        {"SaveEntryError", QT_TRANSLATE_NOOP("Alert", "The list could not be saved")},
        {"OpenOpenError", QT_TRANSLATE_NOOP("Alert", "The list could not be opened")},
        {"GogoLocationTooLong", QT_TRANSLATE_NOOP("Alert", "Gogo location too long")},
        {"SettingsNotKept", QT_TRANSLATE_NOOP("Alert", "Settings cannot be kept")},
        {"FilesSkipped", QT_TRANSLATE_NOOP("Alert", "Files skipped")},
    };
    for (const auto& [key, title] : kTitles) {
        if (name == QLatin1String(key))
            return QCoreApplication::translate("Alert", title);
    }
    return QString::fromLatin1(APP_NAME);
}

// `title` is the alert's name here; Build turns it into the words on the title bar. Unless
// intercepting, the call blocks in exec() until the box closes.
int Alert::Go(const QString& title, const QString& text, const QStringList& labels, Kind kind, int quiet)
{
    const QStringList buttons =
        labels.isEmpty() ? QStringList{QCoreApplication::translate("Alert", "OK")} : labels;
    // An index past the last button counts as no quiet button: with two buttons, 2 becomes -1.
    // This comes before the branch, so a recorded alert and a shown one carry the same value.
    if (quiet >= buttons.size())
        quiet = -1;
    if (intercepting) {
        shown.push_back({title, text, buttons, kind, quiet});
        int answer = std::max(quiet, 0);
        // A queued answer is used once, oldest first, and goes before the quiet button.
        if (!nextAnswers.empty()) {
            answer = nextAnswers.front();
            nextAnswers.pop_front();
        }
        return answer;
    }

    const std::unique_ptr<QMessageBox> box = Build({title, text, buttons, kind, quiet});
    box->exec();
    // The position in buttons() is taken as the index into the labels. That rests on Build adding
    // the buttons in label order and with a single role, since Qt's button box groups its buttons
    // by role.
    const QList<QAbstractButton*> pushButtons = box->buttons();
    for (qsizetype i = 0; i < pushButtons.size(); ++i) {
        if (box->clickedButton() == pushButtons[i])
            return int(i);
    }
    // Closed with Escape: the quiet button, else the last, as "Close" or "OK".
    return quiet >= 0 ? quiet : int(pushButtons.size()) - 1;
}

// Works in two rounds: first it collects the letters that labels bring along, then it gives
// letters to the others in order. "Cancel" and "Close" become "&Cancel" and "C&lose": the C is
// taken by then, and no other word starts in "Close", so the second pass picks the l.
QStringList Alert::WithMnemonics(const QStringList& labels)
{
    // Letters already chosen by a label that has its own are kept for it.
    QString taken;
    for (const QString& label : labels) {
        const qsizetype amp = label.indexOf(QLatin1Char('&'));
        // A doubled ampersand is Qt's way to write a literal one, so it claims no letter. The size
        // check covers a label that ends in an ampersand.
        if (amp >= 0 && amp + 1 < label.size() && label[amp + 1] != QLatin1Char('&'))
            taken += label[amp + 1].toLower();
    }
    QStringList marked;
    for (const QString& label : labels) {
        QString out = label;
        if (!label.contains(QLatin1Char('&'))) {
            // The first letter of a word not yet taken, else any letter not yet taken.
            qsizetype at = -1;
            for (int pass = 0; pass < 2 && at < 0; ++pass) {
                for (qsizetype i = 0; i < label.size(); ++i) {
                    // A word starts after anything that is neither letter nor digit, so an
                    // apostrophe or a hyphen starts one too.
                    const bool wordStart = i == 0 || !label[i - 1].isLetterOrNumber();
                    if (label[i].isLetterOrNumber() && (pass == 1 || wordStart) &&
                        !taken.contains(label[i].toLower())) {
                        at = i;
                        break;
                    }
                }
            }
            if (at >= 0) {
                // Letters are compared and kept in lower case, because Alt and a letter works the
                // same for both cases.
                taken += label[at].toLower();
                out.insert(at, QLatin1Char('&'));
            }
        }
        marked << out;
    }
    return marked;
}

namespace {

// A text taller than half the screen is shown in a scroll area, so that the box and its buttons
// stay on the screen it opens on. (A line too wide for it the box itself wraps anywhere.)
void ScrollWhenTooLarge(QMessageBox* box)
{
    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    auto* grid = qobject_cast<QGridLayout*>(box->layout());
    const QWidget* active = QApplication::activeWindow();
    const QScreen* screen = active ? active->screen() : QGuiApplication::primaryScreen();
    if (!label || !grid || !screen)
        return;
    const QRect room = screen->availableGeometry();
    const int widest = room.width() * 3 / 5;
    const int tallest = room.height() / 2;
    // heightForWidth gives a usable height only while the label wraps. Wrapping is switched off
    // again below, so a text that fits leaves the box laid out as Qt does it.
    label->setWordWrap(true);
    const int width = std::min(label->sizeHint().width(), widest);
    const int height = label->heightForWidth(width);
    label->setWordWrap(false);
    if (height <= tallest)
        return;
    const int index = grid->indexOf(label);
    int row = 0, column = 0, rows = 0, columns = 0;
    // The cell is read before the label leaves the grid, so that the scroll area can take the same
    // place and span.
    grid->getItemPosition(index, &row, &column, &rows, &columns);
    grid->removeWidget(label);
    auto* scroll = new QScrollArea(box);
    scroll->setObjectName(QStringLiteral("AlertText"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setFocusPolicy(Qt::StrongFocus); // the keyboard scrolls it too
    label->setWordWrap(true);
    scroll->setWidget(label);
    const int bar = scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll);
    // The scroll bar's width is added to the text's, so the bar does not narrow the lines measured
    // above. On a screen with 1920 by 1080 pixels available, the text gets at most 1152 and the
    // area is 540 high.
    scroll->setFixedSize(width + bar + 2, tallest);
    grid->addWidget(scroll, row, column, rows, columns);
}

} // namespace

std::unique_ptr<QMessageBox> Alert::Build(const Record& alert)
{
    const QMessageBox::Icon icon = alert.kind == Info      ? QMessageBox::Information
                                   : alert.kind == Warning ? QMessageBox::Warning
                                                           : QMessageBox::Critical;
    auto box = std::make_unique<QMessageBox>(icon, TitleFor(alert.title), alert.text);
    // The untranslated name stays on the box, so it can be found in whatever language its title is
    // shown.
    box->setObjectName(alert.title);
    // File names and what an encoder says are shown as they are, never read as markup.
    box->setTextFormat(Qt::PlainText);
    QPushButton* last = nullptr;
    QPushButton* quiet = nullptr;
    // Every button answers to Alt and a letter, in every language.
    for (const QString& label : WithMnemonics(alert.buttons)) {
        last = box->addButton(label, QMessageBox::AcceptRole);
        // The button just added is the last in buttons(), so the count less one is its index in
        // the labels.
        if (int(box->buttons().size()) - 1 == alert.quiet)
            quiet = last;
    }
    // Enter and Escape answer as the quiet button does, else as the last one ("Close", "Cancel",
    // "OK"), as Go says.
    if (QPushButton* answer = quiet ? quiet : last) {
        box->setDefaultButton(answer);
        box->setEscapeButton(answer);
    }
    // Comes last, as it measures the label with the text and format set above.
    ScrollWhenTooLarge(box.get());
    return box;
}
