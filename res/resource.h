/*
 * Gives commands, resources, panes and timers one fixed integer each, so that code in different
 * windows can refer to the same item by the same number. The constants are `inline constexpr`, so
 * any source may include them without duplicate definitions and may use them as case labels. Every
 * value here is distinct, but nothing enforces that: two equal numbers would still compile unless
 * they met in one switch. Check the whole list before adding one, including the ranges of which
 * only the ends are named.
 */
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
// Both ends belong to the range, so it holds 32944 - 32939 + 1 = 6 commands. The four numbers
// between them have no name here and must not be given to anything else.
inline constexpr int ID_REPEAT_2 = 32939; // "复读2次" … "复读12次": 32939–32944
inline constexpr int ID_REPEAT_12 = 32944;
inline constexpr int ID_TRANSLATE_GOOGLE = 32947;
inline constexpr int ID_TRANSLATE_BAIDU = 32948;
inline constexpr int ID_LOOKUP_ONLINE_DICT = 33362;
inline constexpr int ID_SAVE_TO_WORDBOOK = 33365;
inline constexpr int ID_LOOKUP_LOCAL_DICT = 33366;

// Main window: status-bar elements, pane commands, panes, timers and icon resources.
inline constexpr int ID_FILENAME_PANE = 32816;
inline constexpr int ID_OPEN_MEDIA_FOLDER = 32896;
inline constexpr int ID_SHOW_RIBBON = 32831;
inline constexpr int ID_PLAYER_PLAY = 32804;
inline constexpr int ID_PLAYER_PAUSE = 32805;
inline constexpr int ID_PLAYER_STOP = 32806;
// Lies far from the play, pause and stop numbers 32804 to 32806, so a range test over those three
// does not catch it.
inline constexpr int ID_PLAYER_RESET = 4041;
inline constexpr int ID_STATUSBAR_PROGRESS_PANE = 32814;
inline constexpr int ID_PLAY_PROGRESS = 32963;
inline constexpr int ID_VOLUME_ICON = 32964;
inline constexpr int ID_VOLUME_SLIDER = 32965;
inline constexpr int ID_SENTENCE_PROGRESS = 32966;
inline constexpr int ID_DOWNLOAD_INFO = 40000;
inline constexpr int ID_PLAYLIST = 32899;
inline constexpr int ID_OPENDICT = 32969;
inline constexpr int ID_PLAYFROMPAN = 33243;
inline constexpr int ID_SCRIPT_DIFF_NEW = 33337;
// This and the next number continue the standard run from ID_FILE_PRINT (57607), although they are
// listed with the main window's own commands.
inline constexpr int ID_FILE_PRINT_DIRECT = 57608;
inline constexpr int ID_FILE_PRINT_PREVIEW = 57609;
inline constexpr int IDR_RIBBON = 307;
inline constexpr int IDD_UPDATE_DLG = 424;
inline constexpr int IDD_NET_ADDRESS_BAR = 494;
inline constexpr int IDD_MINI_HTML = 409;
inline constexpr int IDC_CAPTION_BAR = 2014;
inline constexpr int IDI_MESSAGE_ERROR = 453;
inline constexpr int IDI_MESSAGE_INFO = 454;
inline constexpr int IDI_MESSAGE_WARNING = 455;
inline constexpr int IDI_ADDRESS_ACCEPT = 485;
inline constexpr int IDI_ADDRESS_CANCEL = 486;
// The four panes are numbered consecutively, 602 to 605.
inline constexpr int IDW_PANE_PLAYLIST = 602;
inline constexpr int IDW_PANE_WORD = 603;
inline constexpr int IDW_PANE_PLAYER = 604;
inline constexpr int IDW_PANE_PAN = 605;
// Timer numbers are split between this group and the frame timers at the end. No value occurs in
// both, so a new timer has to be checked against the two groups.
inline constexpr int TIMER_STARTUP = 900;
inline constexpr int TIMER_POLL = 1300;
inline constexpr int TIMER_TREE_REFRESH = 2500;
inline constexpr int TIMER_MESSAGE_PICKUP = 5000;
inline constexpr int TIMER_CAPTION_COUNTDOWN = 2400;

// Main window: dictionary-mode commands that no ribbon element carries.
inline constexpr int ID_DICT_LOCAL = 32771;
inline constexpr int ID_DICT_WEB = 32809;
inline constexpr int ID_UPDATE_SOFT = 33157;

// Main window: playback and display commands of the home category, and the settings view.
inline constexpr int ID_JUMP = 32968;
// Not the same command as ID_RATE_FAST5 (33354), despite the similar name; the same goes for
// ID_SLOW5 and ID_RATE_SLOW5 (33360).
inline constexpr int ID_FAST5 = 33151;
inline constexpr int ID_SLOW5 = 33152;
inline constexpr int ID_SCRIPT_DIFF_RESET = 33153;
inline constexpr int ID_REOPEN_AT_TIME = 33154;
inline constexpr int ID_SHOW_HELP = 33156;
inline constexpr int ID_MEDIA_RATE = 33361;
// Sits in the middle of the rate numbers: 33350 to 33354 are below it and 33356 to 33360 above.
inline constexpr int ID_MEDIA_NORMAL = 33355;
// First of five consecutive numbers ending at ID_RATE_FAST5. The three between are unnamed here
// but lie inside the range, so keep them free.
inline constexpr int ID_RATE_FAST1 = 33350;
inline constexpr int ID_RATE_FAST5 = 33354;
// Built like the fast range: 33356 to 33360, with only the two ends named.
inline constexpr int ID_RATE_SLOW1 = 33356;
inline constexpr int ID_RATE_SLOW5 = 33360;
inline constexpr int ID_MAIN_ONLINE_WORD = 33344;
inline constexpr int ID_MAIN_LOCAL_WORD = 33343;
inline constexpr int ID_CLICKMODE_PAUSE = 33348;
inline constexpr int ID_CLICKMODE_CONTINUE = 33349;
inline constexpr int ID_VIEW_APPLOOK = 32840;

// Frame timers of the downloader link, play-while-download and the batch subtitle fetch.
inline constexpr int TIMER_DL_AND_PLAY = 1400;
inline constexpr int TIMER_BUFFERING = 1500;
inline constexpr int TIMER_MAY_RESTART_DOWNLOADER = 1600;
inline constexpr int TIMER_DELETE_TASK_AGAIN = 1700;
inline constexpr int TIMER_REPLACE_DOWNLOADER = 3200;
inline constexpr int TIMER_BATCH_SUBTITLE = 3300;
inline constexpr int TIMER_BATCH_PACKAGE_WAIT = 3400;
inline constexpr int TIMER_TEMP_FILE_WAIT = 3600;
