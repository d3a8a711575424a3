// The "Program options" tab: the Gogo location, the three switches and the list type buttons.
#pragma once

#include <QWidget>

#include <cstdint>
#include <string>

class ProgramView : public QWidget {
    Q_OBJECT
public:
    ProgramView(const QRect& frame, QWidget* parent = nullptr);

    // MSG_LOCATE_GOGO, MSG_GOGO_CHOSEN (the link's own path), MSG_GOGO_LOCATION_CHANGED, and the
    // three check boxes' codes.
    void ShowLocateGogoPanel();
    void SetGogoLocation(const std::string& path);
    void GogoLocationChanged();
    void SwitchChanged(uint32_t code);
};
