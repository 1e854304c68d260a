#pragma once

#include "entity/qplayurl.h"

namespace zorv {

// Stream quality of the player frames, stored as config/rate and in the play
// records.
enum VideoRateEM { VR_LD = 0, VR_SD = 1, VR_HD = 2, VR_Source = 3 };

// Stream formats of a lesson video, in the order the stream choice visits them.
enum video_info_key_em { VK_Rtmp = 0, VK_Flv = 1, VK_Mp4 = 2, VK_M3u8 = 3 };
using video_info = QPlayUrl;

} // namespace zorv
