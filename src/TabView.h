// The main window's three tabs: Files, Gogo options, Program options.
#pragma once

#include <QTabWidget>

class FilesView;
class OptionsView;
class ProgramView;
class QPushButton;
class SettingsStore;

class TabView : public QTabWidget {
    Q_OBJECT
public:
    TabView(const QRect& frame, QPushButton* encodeButton, QObject* commandTarget, SettingsStore& settings,
            QWidget* parent);

    FilesView* filesView = nullptr;
    OptionsView* optionsView = nullptr;
    ProgramView* programView = nullptr;
};
