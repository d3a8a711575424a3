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

    QMessageBox box(kind == Info ? QMessageBox::Information : QMessageBox::Critical, title, text);
    // File names and what an encoder says are shown as they are, never read as markup.
    box.setTextFormat(Qt::PlainText);
    std::vector<QAbstractButton*> pushButtons;
    for (const QString& label : buttons)
        pushButtons.push_back(box.addButton(label, QMessageBox::AcceptRole));
    if (!pushButtons.empty())
        box.setDefaultButton(qobject_cast<QPushButton*>(pushButtons.back()));
    box.exec();
    for (size_t i = 0; i < pushButtons.size(); ++i) {
        if (box.clickedButton() == pushButtons[i])
            return int(i);
    }
    return int(pushButtons.size()) - 1; // closed with Escape: the last button, as "Close" or "OK"
}
