#pragma once
// The teaching chart data set compiled into the program (JSON text).

namespace app::charts {

extern const char kBuiltinChartText[];

}  // namespace app::charts
