#pragma once

namespace mq {

// What a share sends; None when the user cancelled.
enum class ShareType { Png = 0, Pdf = 1, Native = 2, None = 3 };

} // namespace mq
