#include "Alert.h"

#include "Tarnwick.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <utility>

std::vector<Alert::Record> Alert::shown;
std::deque<int> Alert::nextAnswers;
bool Alert::intercepting = false;

void Alert::Intercept(bool on)
{
    intercepting = on;
    shown.clear();
    nextAnswers.clear();
}

QString Alert::TitleFor(const QString& name)
{
    static const std::pair<const char*, const char*> kTitles[] = {
        {"EncodeErrors", QT_TRANSLATE_NOOP("Alert", "Encoding errors")},
        {"EncodeNotes", QT_TRANSLATE_NOOP("Alert", "Encoding finished")},
        {"OutputCollision", QT_TRANSLATE_NOOP("Alert", "Files that would overwrite each other")},
        {"ExistingOutputs", QT_TRANSLATE_NOOP("Alert", "MP3 files that already exist")},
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

int Alert::Go(const QString& title, const QString& text, const QStringList& labels, Kind kind, int quiet)
{
    const QStringList buttons =
        labels.isEmpty() ? QStringList{QCoreApplication::translate("Alert", "OK")} : labels;
    if (quiet >= buttons.size())
        quiet = -1;
    if (intercepting) {
        shown.push_back({title, text, buttons, kind, quiet});
        int answer = std::max(quiet, 0);
        if (!nextAnswers.empty()) {
            answer = nextAnswers.front();
            nextAnswers.pop_front();
        }
        return answer;
    }

    const std::unique_ptr<QMessageBox> box = Build({title, text, buttons, kind, quiet});
    box->exec();
    const QList<QAbstractButton*> pushButtons = box->buttons();
    for (qsizetype i = 0; i < pushButtons.size(); ++i) {
        if (box->clickedButton() == pushButtons[i])
            return int(i);
    }
    // Closed with Escape: the quiet button, else the last, as "Close" or "OK".
    return quiet >= 0 ? quiet : int(pushButtons.size()) - 1;
}

std::unique_ptr<QMessageBox> Alert::Build(const Record& alert)
{
    const QMessageBox::Icon icon = alert.kind == Info      ? QMessageBox::Information
                                   : alert.kind == Warning ? QMessageBox::Warning
                                                           : QMessageBox::Critical;
    auto box = std::make_unique<QMessageBox>(icon, TitleFor(alert.title), alert.text);
    box->setObjectName(alert.title);
    // File names and what an encoder says are shown as they are, never read as markup.
    box->setTextFormat(Qt::PlainText);
    QPushButton* last = nullptr;
    QPushButton* quiet = nullptr;
    for (const QString& label : alert.buttons) {
        last = box->addButton(label, QMessageBox::AcceptRole);
        if (int(box->buttons().size()) - 1 == alert.quiet)
            quiet = last;
    }
    // Enter and Escape answer as the quiet button does, else as the last one ("Close", "Cancel",
    // "OK"), as Go says.
    if (QPushButton* answer = quiet ? quiet : last) {
        box->setDefaultButton(answer);
        box->setEscapeButton(answer);
    }
    return box;
}
