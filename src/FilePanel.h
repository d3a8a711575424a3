// The program's file panels: widget-based file dialogs that are created once, shown again on
// each request, and post what the user chose to the application object as a Message.
#pragma once

#include <QFileDialog>

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

class FilePanel : public QFileDialog {
    Q_OBJECT
public:
    enum Mode { OpenPanel, SavePanel };
    enum Flavor { Files, FilesAndLinks, Directories };

    // `code` is the Message the choice is posted as; 0 posts B_REFS_RECEIVED. An open panel puts
    // the chosen paths in "refs"; a save panel puts "directory" and "name".
    FilePanel(Mode mode, Flavor flavor, bool multipleSelection, uint32_t code, const QString& title,
              QWidget* parent = nullptr);

    // Hide after a choice (the default), or stay open for another one.
    void SetHideWhenDone(bool hide) { hideWhenDone = hide; }
    bool HideWhenDone() const { return hideWhenDone; }
    void SetDefaultButtonLabel(const QString& label) { setLabelText(QFileDialog::Accept, label); }
    void SetCancelButtonLabel(const QString& label) { setLabelText(QFileDialog::Reject, label); }

    // Shows the panel in the folder a choice was last made in, in any panel, or, when a test queued
    // an answer, posts that answer at once instead.
    void Show();

    // Test seam: the next Show() of any panel answers with these instead of showing.
    struct Answer {
        std::vector<std::string> refs;
        std::string directory;
        std::string name;
    };
    static void AnswerNext(Answer answer) { nextAnswers.push_back(std::move(answer)); }
    static void ForgetAnswers() { nextAnswers.clear(); }
    // How often Show() was called.
    int TimesShown() const { return timesShown; }

protected:
    void done(int result) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PostChoice(const Answer& answer);
    // Its size and place before it shows: centred on its window, its columns as wide as their texts.
    void Place();
    // The name field's completion list, a window of its own.
    QWidget* CompleterPopup() const;

    static std::deque<Answer> nextAnswers;
    // Where the last choice was made; empty until then, and a new panel starts where Qt remembers.
    static QString folderUsedLast;

    Mode mode;
    uint32_t code;
    int timesShown = 0;
    bool hideWhenDone = true;
    QWidget* watchedPopup = nullptr;
};
