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
    enum Kind { Info, Stop, Warning };

    // Shows a modal message box and waits; returns the index of the pressed button. `name` is the
    // box's object name, which tests and screen-reader scripts use; its title is the words that
    // name stands for (TitleFor). No buttons given means one, "OK".
    // `quiet` is the button that Enter and Escape press, and that an unanswered test gets; the last
    // one (Escape), or 0 in a test, when it is -1.
    static int Go(const QString& name, const QString& text, const QStringList& buttons = {}, Kind kind = Stop,
                  int quiet = -1);
    // The translated title a person sees for the alert of that name; the program's name for one
    // it does not know.
    static QString TitleFor(const QString& name);
    // The labels, each without a mnemonic of its own given the first free letter of one of its
    // words (or any free letter), so that every button of a box answers to Alt and a letter.
    static QStringList WithMnemonics(const QStringList& labels);

    // Test seam: while intercepting, alerts are recorded instead of shown and answered from
    // `nextAnswers` (button 0 when it is empty).
    struct Record {
        QString title; // the alert's name
        QString text;
        QStringList buttons;
        Kind kind;
        int quiet = -1;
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
