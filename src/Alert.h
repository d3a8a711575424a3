// Modal alerts, through one function so that tests can answer them without a dialog on screen.
#pragma once

#include <QString>
#include <QStringList>

class QMessageBox;

#include <deque>
#include <memory>
#include <vector>

class Alert {
public:
    enum Kind { Info, Stop };

    // Shows a modal message box titled `title` and waits; returns the index of the pressed button.
    // No buttons given means one, "OK".
    static int Go(const QString& title, const QString& text, const QStringList& buttons = {},
                  Kind kind = Stop);

    // Test seam: while intercepting, alerts are recorded instead of shown and answered from
    // `nextAnswers` (button 0 when it is empty).
    struct Record {
        QString title;
        QString text;
        QStringList buttons;
        Kind kind;
    };
    static void Intercept(bool on);
    // The message box that shows `alert`, not yet shown.
    static std::unique_ptr<QMessageBox> Build(const Record& alert);
    // What was recorded, in order; and what the next alerts answer.
    static const std::vector<Record>& Shown() { return shown; }
    static void ForgetShown() { shown.clear(); }
    static void AnswerNext(int button) { nextAnswers.push_back(button); }

private:
    static std::vector<Record> shown;
    static std::deque<int> nextAnswers;
    static bool intercepting;
};
