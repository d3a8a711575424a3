// The "Gogo options" tab: bit rate, quality (constant or variable bit rate), output mode, output
// directory, the two switches, and whether these options are kept for the next start.
#pragma once

#include "core/EncoderCommand.h"
#include "core/OutputLayout.h"

#include <QWidget>

#include <array>
#include <string>
#include <vector>

class FilePanel;
class OutputDirLimit;
class QActionGroup;
class QCheckBox;
class QLineEdit;
class QMenu;
class QPushButton;
class SettingsStore;

class OptionsView : public QWidget {
    Q_OBJECT
public:
    // Shows the options `settings` keeps, where it keeps them, and keeps them there while asked to.
    OptionsView(const QRect& frame, SettingsStore& settings, QWidget* parent = nullptr);

    // The choices as they stand; read once at the start of each run.
    EncoderOptions Options() const;

    // MSG_SELECT_OUTPUT_DIR and MSG_OUTPUT_DIR_CHOSEN (the directory already resolved).
    void ShowOutputDirPanel();
    // The panel, made on its first request and kept for the next.
    FilePanel* OutputDirPanel();
    void SetOutputDir(const std::string& path);
    // Where the MP3s go; beside each source whenever the output directory is empty.
    void SetOutputPlace(OutputPlace place);

    // The bit-rate field's label with a constant bit rate, and with a variable one.
    static QString BitRateLabel();
    static QString LowestBitRateLabel();

    // Where the marked item of a pop-up menu stands: 0 is "Default", 1 the separator.
    static int MarkedPosition(const QMenu* menu);

    // Typing stops at this many bytes of file name; a longer directory chosen in the panel is
    // kept whole and may only be shortened.
    static constexpr int kMaxOutputDirBytes = 1024;

private:
    // The place follows the output directory: given, the MP3s go into it; cleared, beside.
    void FollowOutputDir();
    // Says "lowest bit rate" once a variable quality is chosen; from a constant one, the bit rate
    // starts again at "Default", so that no floor is kept unseen.
    void QualityChosen();
    // The kept options shown, and kept from now on while "Keep these options" is on.
    void ShowKept();
    void Keep();
    // How the menus' items after the separator are kept: "192", "V2", "j".
    std::vector<std::string> BitRateTokens() const;
    std::vector<std::string> QualityTokens() const;
    static const std::vector<std::string> kModeTokens;

    SettingsStore& settings;
    int shownQuality = 0;

    QMenu* bitRateMenu = nullptr;
    QMenu* outputModeMenu = nullptr;
    QWidget* bitRateField = nullptr;
    QWidget* outputModeField = nullptr;
    // Position 0 beside each source, 1 the separator, 2 into the output directory, 3 there in the
    // sources' folders.
    QMenu* outputPlaceMenu = nullptr;
    QWidget* outputPlaceField = nullptr;
    // Position 0 "Constant bit rate", 1 the separator, then V0 to V9.
    QMenu* qualityMenu = nullptr;
    QWidget* qualityField = nullptr;
    // LAME's usual averages on music, V0 to V9, in kbit/s.
    const std::array<int, 10> qualityAverages = {245, 225, 190, 175, 165, 130, 115, 100, 85, 65};
    QPushButton* outputDirButton = nullptr;
    QCheckBox* disablePsycho = nullptr;
    QCheckBox* deleteWave = nullptr;
    QCheckBox* keepOptions = nullptr;
    const std::array<int, 14> bitRates = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    QLineEdit* outputDirText = nullptr;
    // Null until first asked for.
    FilePanel* outputDirPanel = nullptr;
    OutputDirLimit* outputDirLimit = nullptr;
};
