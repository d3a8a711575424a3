// The "Gogo options" tab: bit rate, output mode, output directory and the two switches.
#pragma once

#include "core/EncoderCommand.h"

#include <QWidget>

#include <array>
#include <string>

class FilePanel;
class OutputDirLimit;
class QActionGroup;
class QCheckBox;
class QLineEdit;
class QMenu;
class QPushButton;

class OptionsView : public QWidget {
    Q_OBJECT
public:
    OptionsView(const QRect& frame, QWidget* parent = nullptr);

    // The choices as they stand; read once at the start of each run.
    EncoderOptions Options() const;

    // MSG_SELECT_OUTPUT_DIR and MSG_OUTPUT_DIR_CHOSEN (the directory already resolved).
    void ShowOutputDirPanel();
    // The panel, made on its first request and kept for the next.
    FilePanel* OutputDirPanel();
    void SetOutputDir(const std::string& path);

    // Where the marked item of a pop-up menu stands: 0 is "Default", 1 the separator.
    static int MarkedPosition(const QMenu* menu);

    // Typing stops at this many bytes of file name; a longer directory chosen in the panel is
    // kept whole and may only be shortened.
    static constexpr int kMaxOutputDirBytes = 1024;

private:
    QMenu* bitRateMenu = nullptr;
    QMenu* outputModeMenu = nullptr;
    QWidget* bitRateField = nullptr;
    QWidget* outputModeField = nullptr;
    QPushButton* outputDirButton = nullptr;
    QCheckBox* disablePsycho = nullptr;
    QCheckBox* deleteWave = nullptr;
    const std::array<int, 14> bitRates = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    QLineEdit* outputDirText = nullptr;
    // Null until first asked for.
    FilePanel* outputDirPanel = nullptr;
    OutputDirLimit* outputDirLimit = nullptr;
};
