// The "Program options" tab: the Gogo location, the three switches and the list type buttons.
#pragma once

#include "core/Settings.h"

#include <QWidget>

#include <cstdint>
#include <string>

class FilePanel;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class SettingsStore;

class ProgramView : public QWidget {
    Q_OBJECT
public:
    // `frame` is the tab's content rectangle; `settings` must have been read.
    ProgramView(const QRect& frame, SettingsStore& settings, QWidget* parent = nullptr);

    // MSG_LOCATE_GOGO and MSG_GOGO_CHOSEN (the link's own path). The field and the check boxes
    // change the settings themselves.
    void ShowLocateGogoPanel();
    // The panel, made on its first request and kept for the next.
    FilePanel* LocateGogoPanel();
    void SetGogoLocation(const std::string& path);

    // The location is stored with its NUL in 1024 bytes.
    static constexpr int kMaxGogoLocationBytes = 1023;

private:
    QPushButton* setGogoLocationButton = nullptr;
    QLabel* gogoLocationLabel = nullptr;
    QLineEdit* gogoLocationText = nullptr;
    // Null until first asked for.
    FilePanel* locateGogoPanel = nullptr;
    QCheckBox* dontCloseOnAddBox = nullptr;
    QCheckBox* dontClearOnOpenBox = nullptr;
    QCheckBox* selfRegisterBox = nullptr;

    void GogoLocationChanged();
    // The box changes the setting as it is toggled.
    void Keep(QCheckBox* box, bool Settings::*member);

    // Controls keep the main window as their target: whatever window holds this tab.
    void Post(uint32_t code);

    SettingsStore& settings;
};
