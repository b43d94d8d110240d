// The records that the layouts of the sampled-data controllers are made of,
// and the tables they keep beside them: the blocks' records, the saved
// start values and the discrete states.
#pragma once

#include "blocks/clock.hpp"
#include "blocks/discrete_filter.hpp"
#include "blocks/layout.hpp"
#include "blocks/limited_hold.hpp"
#include "blocks/moving_average.hpp"
#include "blocks/restart_check.hpp"
#include "blocks/sampled_output.hpp"
#include "blocks/sine_source.hpp"
#include "blocks/square_wave.hpp"
#include "blocks/start_values.hpp"
#include "kernel/model.hpp"
