#pragma once

// Command and resource numbers shared by every window.

// Standard commands (the framework's numbers).
inline constexpr int ID_FILE_NEW = 57600;
inline constexpr int ID_FILE_OPEN = 57601;
inline constexpr int ID_FILE_SAVE = 57603;
inline constexpr int ID_FILE_PRINT_SETUP = 57606;
inline constexpr int ID_FILE_PRINT = 57607;
inline constexpr int ID_EDIT_COPY = 57634;
inline constexpr int ID_EDIT_CUT = 57635;
inline constexpr int ID_EDIT_PASTE = 57637;
inline constexpr int ID_EDIT_UNDO = 57643;
inline constexpr int ID_APP_ABOUT = 57664;
inline constexpr int ID_NEXT_PANE = 57680;
inline constexpr int ID_PREV_PANE = 57681;

// Resources.
inline constexpr int IDR_MAINFRAME = 128;
inline constexpr int IDR_POPUP_EDIT = 119;
inline constexpr int IDS_EDIT_MENU = 306;

// Transcript view and its caption window: layouts, formatting and the edit menu.
inline constexpr int ID_FONT_ITALIC = 32785;
inline constexpr int ID_FONT_UNDERLINE = 32786;
inline constexpr int ID_FONT_COLOR = 32787;
inline constexpr int ID_BUTTON_BACKCOLOR = 32788;
inline constexpr int ID_DECREASE = 32791;
inline constexpr int ID_INCREASE = 32792;
inline constexpr int ID_FONT_BOLD = 32795;
inline constexpr int ID_FONT_FONT = 32797;
inline constexpr int ID_FONT_FONTSIZE = 32798;
inline constexpr int ID_FONT_STRIKEOUT = 32810;
inline constexpr int ID_SCRIPT_SCRIPT = 33133;
inline constexpr int ID_SCRIPT_PARA = 33134;
inline constexpr int ID_SHOWCHN = 33136;
inline constexpr int ID_SCRIPT_DOUBLE = 33256;
inline constexpr int ID_REPEAT_2 = 32939; // "复读2次" … "复读12次": 32939–32944
inline constexpr int ID_REPEAT_12 = 32944;
inline constexpr int ID_TRANSLATE_GOOGLE = 32947;
inline constexpr int ID_TRANSLATE_BAIDU = 32948;
inline constexpr int ID_LOOKUP_ONLINE_DICT = 33362;
inline constexpr int ID_SAVE_TO_WORDBOOK = 33365;
inline constexpr int ID_LOOKUP_LOCAL_DICT = 33366;
