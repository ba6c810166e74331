// timer.h -- user, system and wall time of the link and its phases.

#ifndef VARN_TIMER_H
#define VARN_TIMER_H

namespace varn
{

class Timer
{
 public:
  // Times in milliseconds.
  struct TimeStats
  {
    long user;
    long sys;
    long wall;
  };

  Timer();

  // Records the start time.
  void
  start();

  // Records the end of pass PASS (0 to 2).
  void
  stamp(int pass);

  // Time since start.
  TimeStats
  get_elapsed_time();

  // Time of pass PASS: its stamp less the previous one.
  TimeStats
  get_pass_time(int pass);

  // Fills *NOW from the process clock.
  static void
  get_time(TimeStats* now);

 private:
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  TimeStats start_time_;
  TimeStats pass_times_[3];
};

// Prints a millisecond count as seconds with six decimals.
#define VARN_TIME_SECONDS(ms) ((ms) / 1000), (((ms) % 1000) * 1000)

} // End namespace varn.

#endif // !defined(VARN_TIMER_H)
