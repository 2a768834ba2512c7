#pragma once

// Commands of the ribbon's talk list (category "播放列表") and the ones only code sends.
inline constexpr int ID_PLAYLIST_ALL = 33033;
inline constexpr int ID_PLAYLIST_TECHNOLOGY = 33034;
inline constexpr int ID_PLAYLIST_ENTER = 33035;
inline constexpr int ID_PLAYLIST_DESIGN = 33036;
inline constexpr int ID_PALYLIST_SCIENCE = 33037;
inline constexpr int ID_PLAYLIST_BUSINESS = 33038;
inline constexpr int ID_PALYLIST_ISSUES = 33039;
inline constexpr int ID_PALYLIST_OTHER = 33040;
inline constexpr int ID_PLAYLIST_SORTID = 33042;
inline constexpr int ID_PLAYLIST_SORTNAME = 33043;
inline constexpr int ID_PALYLIST_SORTTITLE = 33044;
inline constexpr int ID_PALYLIST_SORTMP4 = 33045;
inline constexpr int ID_PLAYLIST_SORTDURATION = 33046;
inline constexpr int ID_PLAYLIST_SCRIPT = 33064;
inline constexpr int ID_PLAYLIST_VIDEOONLY = 33065;
inline constexpr int ID_PLAYLISTTH = 33066;
inline constexpr int ID_PLAYLIST_SEARCH = 33067;
inline constexpr int ID_PLAYLIST_SORTWORDFRQ = 33195;
inline constexpr int ID_PLAYLIST_RECREATEFRQ = 33196;
inline constexpr int ID_PLAYLIST_FAMOUS = 33199;
inline constexpr int ID_PLAYLISTENG = 33259;
inline constexpr int ID_PLAYLISTCHN = 33260;
inline constexpr int ID_SHOWZELLINFO = 33261;
// Switches the central view between the transcript and the bilingual list.
inline constexpr int ID_DOUBLE_LANG_VIEW = 32951;
