// timer.cc -- user, system and wall time of the link and its phases.

#include <sys/times.h>
#include <unistd.h>

#include "varn.h"
#include "timer.h"

namespace varn
{

// Clock ticks per second, read once at program start.
static const long tick_rate = sysconf(_SC_CLK_TCK);

Timer::Timer()
{
  this->start_time_.user = 0;
  this->start_time_.sys = 0;
  this->start_time_.wall = 0;
  for (TimeStats& t : this->pass_times_)
    t = this->start_time_;
}

void
Timer::start()
{
  this->get_time(&this->start_time_);
}

void
Timer::get_time(TimeStats* now)
{
  struct tms t;
  // Ticks become milliseconds. Multiplying first keeps fractions of a second: at 100 ticks per
  // second, 7 ticks give 70, not 0. Wall time counts from an arbitrary point, so only differences
  // between readings mean anything.
  now->wall = (times(&t) * 1000) / tick_rate;
  now->user = (t.tms_utime * 1000) / tick_rate;
  now->sys = (t.tms_stime * 1000) / tick_rate;
}

Timer::TimeStats
Timer::get_elapsed_time()
{
  TimeStats now;
  this->get_time(&now);
  TimeStats delta;
  delta.wall = now.wall - this->start_time_.wall;
  delta.user = now.user - this->start_time_.user;
  delta.sys = now.sys - this->start_time_.sys;
  return delta;
}

Timer::TimeStats
Timer::get_pass_time(int pass)
{
  varn_assert(pass >= 0 && pass <= 2);
  // Pass 0 is measured from start(), a later pass from the stamp before it: start at 20 and stamps
  // at 50 and 90 give 30 and 40.
  const TimeStats& prev = (pass == 0
			   ? this->start_time_
			   : this->pass_times_[pass - 1]);
  TimeStats delta;
  delta.wall = this->pass_times_[pass].wall - prev.wall;
  delta.user = this->pass_times_[pass].user - prev.user;
  delta.sys = this->pass_times_[pass].sys - prev.sys;
  return delta;
}

// Records the end of PASS, which is also where the next one begins, so stamp passes in order after
// start().
void
Timer::stamp(int pass)
{
  varn_assert(pass >= 0 && pass <= 2);
  this->get_time(&this->pass_times_[pass]);
}

} // End namespace varn.
