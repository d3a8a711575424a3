// The main window's three tabs: Files, Gogo options, Program options.
#pragma once

#include <QTabWidget>

class FilesView;
class OptionsView;
class Platform;
class ProgramView;
class QPushButton;
class SettingsStore;

class TabView : public QTabWidget {
    Q_OBJECT
public:
    TabView(const QRect& frame, QPushButton* encodeButton, QObject* commandTarget, SettingsStore& settings,
            Platform& platform, QWidget* parent);

    // The tabs, for the main window's commands.
    FilesView* FilesTab() const { return filesView; }
    OptionsView* OptionsTab() const { return optionsView; }
    ProgramView* ProgramTab() const { return programView; }

private:
    FilesView* filesView = nullptr;
    OptionsView* optionsView = nullptr;
    ProgramView* programView = nullptr;
};
