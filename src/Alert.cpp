#include "Alert.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

std::vector<Alert::Record> Alert::shown;
std::deque<int> Alert::nextAnswers;
bool Alert::intercepting = false;

void Alert::Intercept(bool on)
{
    intercepting = on;
    shown.clear();
    nextAnswers.clear();
}

int Alert::Go(const QString& title, const QString& text, const QStringList& labels, Kind kind)
{
    const QStringList buttons =
        labels.isEmpty() ? QStringList{QCoreApplication::translate("Alert", "OK")} : labels;
    if (intercepting) {
        shown.push_back({title, text, buttons, kind});
        int answer = 0;
        if (!nextAnswers.empty()) {
            answer = nextAnswers.front();
            nextAnswers.pop_front();
        }
        return answer;
    }

    const std::unique_ptr<QMessageBox> box = Build({title, text, buttons, kind});
    box->exec();
    const QList<QAbstractButton*> pushButtons = box->buttons();
    for (qsizetype i = 0; i < pushButtons.size(); ++i) {
        if (box->clickedButton() == pushButtons[i])
            return int(i);
    }
    return int(pushButtons.size()) - 1; // closed with Escape: the last button, as "Close" or "OK"
}

std::unique_ptr<QMessageBox> Alert::Build(const Record& alert)
{
    auto box = std::make_unique<QMessageBox>(
        alert.kind == Info ? QMessageBox::Information : QMessageBox::Critical, alert.title, alert.text);
    // File names and what an encoder says are shown as they are, never read as markup.
    box->setTextFormat(Qt::PlainText);
    QPushButton* last = nullptr;
    for (const QString& label : alert.buttons)
        last = box->addButton(label, QMessageBox::AcceptRole);
    if (last) {
        box->setDefaultButton(last);
        // Escape answers as the last button does ("Close", "Cancel", "OK"), as Go says.
        box->setEscapeButton(last);
    }
    return box;
}
