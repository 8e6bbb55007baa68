// The address the interface names where it invites users to ask for a feature it lacks.
#pragma once

namespace qvx {
inline constexpr const char* SUPPORT_ADDRESS = "support@quorvex.org";
}
