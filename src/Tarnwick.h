// Message codes and the program's identity, shared by every part of Tarnwick.
#pragma once

#include "Version.h"

#include <cstdint>

// A four-character code with its first character in the most significant byte.
constexpr uint32_t FourCC(const char (&c)[5])
{
    return (uint32_t(uint8_t(c[0])) << 24) | (uint32_t(uint8_t(c[1])) << 16) |
           (uint32_t(uint8_t(c[2])) << 8) | uint32_t(uint8_t(c[3]));
}

// Commands of the user interface.
constexpr uint32_t MSG_ADD_FILES = FourCC("ADDF");
constexpr uint32_t MSG_ADD_FOLDER = FourCC("ADFD");
constexpr uint32_t MSG_ADD_FOLDER_CHOSEN = FourCC("AFPM");
constexpr uint32_t MSG_CLOSE = FourCC("CLOS");
constexpr uint32_t MSG_ENCODE = FourCC("ENCD");
constexpr uint32_t MSG_LOCATE_GOGO = FourCC("LOCG");
constexpr uint32_t MSG_GOGO_CHOSEN = FourCC("LOGP");
constexpr uint32_t MSG_MOVE_DOWN = FourCC("MVDN");
constexpr uint32_t MSG_MOVE_UP = FourCC("MVUP");
constexpr uint32_t MSG_NEW_LIST = FourCC("NWLS");
constexpr uint32_t MSG_OPEN_LIST_CHOSEN = FourCC("OLPM");
constexpr uint32_t MSG_OPEN_LIST = FourCC("OPLS");
constexpr uint32_t MSG_README = FourCC("READ");
constexpr uint32_t MSG_REMOVE_FILES = FourCC("REMV");
constexpr uint32_t MSG_INSTALL_MIME_NOW = FourCC("RMTN");
constexpr uint32_t MSG_SKIP_FILE = FourCC("SKIP");
constexpr uint32_t MSG_SELECT_OUTPUT_DIR = FourCC("SLCT");
constexpr uint32_t MSG_OUTPUT_DIR_CHOSEN = FourCC("SLDP");
constexpr uint32_t MSG_SAVE_LIST_CHOSEN = FourCC("SLPM");
constexpr uint32_t MSG_STOP_ENCODING = FourCC("STOP");
constexpr uint32_t MSG_SAVE_LIST = FourCC("SVLS");
constexpr uint32_t MSG_SAVE_LIST_AS = FourCC("SVAS");
constexpr uint32_t MSG_DELETE_MIME_NOW = FourCC("UMTN");

// Every command code, for code that must treat them all (dispatch tests, routing).
constexpr uint32_t kCommandCodes[] = {
    MSG_ADD_FILES,
    MSG_ADD_FOLDER,
    MSG_ADD_FOLDER_CHOSEN,
    MSG_CLOSE,
    MSG_ENCODE,
    MSG_LOCATE_GOGO,
    MSG_GOGO_CHOSEN,
    MSG_MOVE_DOWN,
    MSG_MOVE_UP,
    MSG_NEW_LIST,
    MSG_OPEN_LIST_CHOSEN,
    MSG_OPEN_LIST,
    MSG_README,
    MSG_REMOVE_FILES,
    MSG_INSTALL_MIME_NOW,
    MSG_SKIP_FILE,
    MSG_SELECT_OUTPUT_DIR,
    MSG_OUTPUT_DIR_CHOSEN,
    MSG_SAVE_LIST_CHOSEN,
    MSG_STOP_ENCODING,
    MSG_SAVE_LIST,
    MSG_SAVE_LIST_AS,
    MSG_DELETE_MIME_NOW,
};

// Messages of the desktop and the process service. Lower-case codes cannot collide with the
// upper-case command codes above.
constexpr uint32_t B_QUIT_REQUESTED = FourCC("_QRQ");
constexpr uint32_t B_ABOUT_REQUESTED = FourCC("_ABR");
constexpr uint32_t B_SOME_APP_QUIT = FourCC("BRAQ");
constexpr uint32_t B_REFS_RECEIVED = FourCC("_rrf");
constexpr uint32_t B_SIMPLE_DATA = FourCC("DATA");
constexpr uint32_t B_READY_TO_RUN = FourCC("_rtr");

constexpr const char* APP_SIGNATURE = "application/x-vnd.Tarnwick";
constexpr const char* LIST_MIME_TYPE = "text/x-Tarnwick-list";

// The desktop entry id follows from the signature: reverse-DNS-like and file-name safe.
constexpr const char* DESKTOP_ENTRY_ID = "application-x-vnd.Tarnwick.desktop";

constexpr const char* APP_NAME = "Tarnwick";
// From project(VERSION) in CMakeLists.txt, the one place the version is written.
constexpr const char* APP_VERSION = TARNWICK_VERSION;
constexpr const char* APP_TITLE = "Tarnwick " TARNWICK_SHORT_VERSION;
constexpr const char* APP_SHORT_INFO = "Tarnwick";
constexpr const char* APP_LONG_INFO = "Simple GUI frontend for Gogo, the open source MP3 encoder.";
