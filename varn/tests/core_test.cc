// Diagnostics, parameters, tasks and tokens, workqueue, timer, arenas,
// back-end interface and selection.

// Most checks need the option set installed in the global parameters,
// which can happen once per process: they run in a child process
// (IN_LINK, link_helpers.h) that installs the options of its command line
// first.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>
#include <unistd.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "varn.h"
#include "arena.h"
#include "dynobj.h"
#include "errors.h"
#include "fileread.h"
#include "icf.h"
#include "object.h"
#include "options.h"
#include "output.h"
#include "parameters.h"
#include "placeholders.h"
#include "reloc.h"
#include "symtab.h"
#include "target.h"
#include "target-select.h"
#include "timer.h"
#include "workqueue.h"
#include "link_helpers.h"

using namespace varn;
using namespace varn_test;

namespace
{

// ---- Diagnostics.

TEST(Diagnostics, InternalErrorLine)
{
  // Death tests run their statement in a child process, so the exit does not end the test program.
  // Anchoring both ends makes this line the whole output.
  EXPECT_EXIT(do_varn_unreachable("gadget.cc", 42, "frob"),
	      ::testing::ExitedWithCode(1),
	      "^varn: internal error in frob, at gadget\\.cc:42\n$");
}

TEST(Diagnostics, FatalAndFallbackExitCodes)
{
  // The two calls print the same "fatal error" prefix; the exit status, 1 or 2, is what tells a
  // caller that a fallback was requested.
  EXPECT_EXIT(varn_fatal("broken %d", 7), ::testing::ExitedWithCode(1),
	      "^varn: fatal error: broken 7\n$");
  EXPECT_EXIT(varn_fallback("redo"), ::testing::ExitedWithCode(2),
	      "^varn: fatal error: redo\n$");
}

TEST(Diagnostics, OutOfMemory)
{
  // The message has no "fatal error" part, unlike varn_fatal.
  EXPECT_EXIT(varn_nomem(), ::testing::ExitedWithCode(1),
	      "^varn: out of memory\n$");
}

// Before the options exist errors are counted without a lock.
TEST(Diagnostics, CountsBeforeOptions)
{
  // The child starts with zero counts and no options installed. Its verdict travels in the exit
  // status, 0 or 3, because a gtest failure recorded in a child would not reach the parent.
  // varn_info prints without a prefix and adds to neither count.
  EXPECT_EXIT(
    {
      Stderr_capture capture;
      varn_error("e%s", "1");
      varn_warning("w");
      varn_info("plain %d", 3);
      std::string out = capture.text();
      bool ok = (out == "varn: error: e1\nvarn: warning: w\nplain 3\n"
		 && parameters->errors()->error_count() == 1
		 && parameters->errors()->warning_count() == 1);
      exit(ok ? 0 : 3);
    },
    ::testing::ExitedWithCode(0), "");
}

// Six references to one undefined symbol: four reports.
void
report_six_times(bool expect_warning)
{
  Test_relobj obj("main.o", NULL, false);
  Symbol* sym = test_symbol("missing", NULL, &obj, elfcpp::STT_FUNC);
  // The versioned symbol is reported after the first one has used up its four reports, which shows
  // that the limit belongs to the symbol and not to the link.
  Symbol* vsym = test_symbol("vfun", "V1", &obj, elfcpp::STT_FUNC);
  Stderr_capture capture;
  for (int i = 0; i < 6; ++i)
    varn_undefined_symbol(sym);
  varn_undefined_symbol(vsym);
  std::string out = capture.text();
  const char* word = expect_warning ? "warning" : "error";
  EXPECT_EQ(4, count_of(out, std::string("main.o: ") + word
			+ ": undefined reference to 'missing'\n"));
  EXPECT_EQ(1, count_of(out, std::string("main.o: ") + word
			+ ": undefined reference to 'vfun', version 'V1'\n"));
  // Suppressed reports are not counted either: four for "missing" and one for "vfun" make 5, not
  // 7. --warn-unresolved-symbols moves the same five to the warning count.
  int errors = parameters->errors()->error_count();
  int warnings = parameters->errors()->warning_count();
  EXPECT_EQ(expect_warning ? 0 : 5, errors);
  EXPECT_EQ(expect_warning ? 5 : 0, warnings);
}

TEST(Diagnostics, UndefinedSymbolReportedFourTimes)
{
  // Each IN_LINK has its own child, so the second run starts again from zero counts. The
  // parentheses around the braces keep a list with commas a single macro argument.
  IN_LINK(({}), report_six_times(false));
  IN_LINK(({"--warn-unresolved-symbols"}), report_six_times(true));
}

TEST(Diagnostics, UndefinedSymbolIsDemangled)
{
  struct Case { const char* option; const char* shown; };
  const Case cases[] =
  {
    { "--demangle", "foo()" },
    { "--no-demangle", "_Z3foov" },
  };
  // The symbol keeps its mangled name "_Z3foov"; the option decides only how the message shows it.
  for (const Case& c : cases)
    IN_LINK(({c.option}), {
      Test_relobj obj("m.o", NULL, false);
      Symbol* sym = test_symbol("_Z3foov", NULL, &obj, elfcpp::STT_FUNC);
      Stderr_capture capture;
      varn_undefined_symbol(sym);
      EXPECT_EQ(std::string("m.o: error: undefined reference to '")
		+ c.shown + "'\n",
		capture.text());
    });
}

// The output is removed on failure only when this run opened it as a
// regular file, and never standard output.
TEST(Diagnostics, ExitRemovesOnlyTheOutputThisRunOpened)
{
  char dir[] = "/tmp/varn-exit-XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(dir));
  std::string out = std::string(dir) + "/out";
  std::string sub = std::string(dir) + "/sub";
  struct Case
  {
    const char* output;
    bool opened;
    Exit_status status;
    bool removed;
  };
  // Removal needs a failing status, an output recorded as opened by this run, and a regular file.
  // Each false row breaks one of these: the status is VARN_OK, the file was not recorded, or the
  // output is a directory.
  const Case cases[] =
  {
    { out.c_str(), true, VARN_ERR, true },
    { out.c_str(), true, VARN_FALLBACK, true },
    { out.c_str(), true, VARN_OK, false },
    { out.c_str(), false, VARN_ERR, false },
    { sub.c_str(), true, VARN_ERR, false },
  };
  ASSERT_EQ(0, mkdir(sub.c_str(), 0700));
  for (const Case& c : cases)
    {
      // The file is written anew for each case because the case before may have removed it.
      FILE* f = fopen(out.c_str(), "w");
      ASSERT_NE(nullptr, f);
      fclose(f);
      // The child exits, but what it does to the file system stays, so the parent can look for the
      // file afterwards.
      EXPECT_EXIT(
	{
	  install_options({"-o", c.output});
	  if (c.opened)
	    record_output_file_opened(c.output);
	  varn_exit(c.status);
	},
	::testing::ExitedWithCode(c.status), "");
      struct stat st;
      EXPECT_EQ(c.removed, stat(c.output, &st) != 0) << c.output;
    }
  // The directory has to be empty before its own rmdir. "out" is present here because the last
  // case created it and named "sub" as its output.
  rmdir(sub.c_str());
  unlink(out.c_str());
  rmdir(dir);
}

// ---- Parameters.

TEST(Parameters, DebugMask)
{
  struct Case { const char* text; int mask; };
  // Names are looked for inside the text, so "tasks" sets DEBUG_TASK because it contains "task".
  // The full name has to occur: "relax" is shorter than "relaxation" and sets nothing.
  const Case cases[] =
  {
    { "", 0 },
    { "task,files", DEBUG_TASK | DEBUG_FILES },
    { "all", DEBUG_ALL },
    { "tasks", DEBUG_TASK },
    { "relax", 0 },
    { "relaxation,incremental,script",
      DEBUG_RELAXATION | DEBUG_INCREMENTAL | DEBUG_SCRIPT },
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.mask, debug_string_to_enum(c.text)) << c.text;
  // --verbose acts as a debug setting too: it turns on the files bit and leaves the others alone.
  IN_LINK(({"--verbose"}), {
    EXPECT_EQ(DEBUG_FILES, parameters->debug());
    EXPECT_TRUE(is_debugging_enabled(DEBUG_FILES));
    EXPECT_FALSE(is_debugging_enabled(DEBUG_TASK));
  });
}

TEST(Parameters, ReadingUnsetSettingsIsInternalError)
{
  // These run with nothing installed yet. The function name in the message shows which setting was
  // read too early.
  EXPECT_EXIT(parameters->options(), ::testing::ExitedWithCode(1),
	      "internal error in options");
  EXPECT_EXIT(parameters->target(), ::testing::ExitedWithCode(1),
	      "internal error in target");
  EXPECT_EXIT(parameters->doing_static_link(),
	      ::testing::ExitedWithCode(1),
	      "internal error in doing_static_link");
  // IN_LINK and DIES_IN_LINK install the options first, so this call is the second installation
  // and has to fail. The static-link flag is also write-once, even when the same value is given
  // again.
  DIES_IN_LINK(({}), set_parameters_options(&parameters->options()));
  DIES_IN_LINK(({}), {
    set_parameters_doing_static_link(true);
    set_parameters_doing_static_link(true);
  });
}

TEST(Parameters, TargetIsSetOnce)
{
  // Setting the same target again is accepted; a different one needs parameters_clear_target
  // first. After the change to a 32-bit big-endian target, the x86-64 one no longer counts as
  // compatible.
  IN_LINK(({}), {
    Target* t = select_target_by_emulation("elf_x86_64");
    set_parameters_target(t);
    set_parameters_target(t);
    EXPECT_EQ(t, &parameters->target());
    EXPECT_EQ(Parameters::TARGET_64_LITTLE,
	      parameters->size_and_endianness());
    EXPECT_STREQ("_start", parameters->entry());
    EXPECT_TRUE(parameters->is_compatible_target(t));
    parameters_clear_target();
    Target* k = select_target_by_bfd_name("elf32-korvo");
    set_parameters_target(k);
    EXPECT_EQ(Parameters::TARGET_32_BIG, parameters->size_and_endianness());
    EXPECT_FALSE(parameters->is_compatible_target(t));
  });
  // Without a clear in between, the second, different target is an internal error.
  DIES_IN_LINK(({}), {
    set_parameters_target(select_target_by_emulation("elf_x86_64"));
    set_parameters_target(select_target_by_emulation("elf_i386"));
  });
}

TEST(Parameters, EntryOption)
{
  // The option takes precedence over the default entry symbol, which is "_start" for the x86-64
  // target above.
  IN_LINK(({"-e", "nowhere"}), {
    set_parameters_target(select_target_by_emulation("elf_i386"));
    EXPECT_STREQ("nowhere", parameters->entry());
  });
}

TEST(Parameters, IncrementalModes)
{
  // An explicit --incremental-update refuses the change to a full link: the call returns false and
  // the mode stays.
  IN_LINK(({"--incremental-update"}), {
    EXPECT_TRUE(parameters->incremental_update());
    EXPECT_FALSE(set_parameters_incremental_full());
    EXPECT_TRUE(parameters->incremental_update());
  });
  // Plain --incremental also starts out as an update, but it may fall back to a full link, and
  // then the call returns true. Outside an incremental link, as in the last case, the call is an
  // internal error.
  IN_LINK(({"--incremental"}), {
    EXPECT_TRUE(parameters->incremental_update());
    EXPECT_TRUE(set_parameters_incremental_full());
    EXPECT_TRUE(parameters->incremental_full());
  });
  DIES_IN_LINK(({}), set_parameters_incremental_full());
}

// Messages when options and target meet, and target forcing.
TEST(Parameters, TargetChecksAndForcing)
{
  // -EB asks for big-endian output and x86-64 is little-endian. The conflict is an ordinary error,
  // so the target stays set and control returns to the caller.
  IN_LINK(({"-EB"}), {
    Stderr_capture capture;
    set_parameters_target(select_target_by_emulation("elf_x86_64"));
    EXPECT_EQ("varn: error: input file does not match -EB/EL option\n",
	      capture.text());
  });
  IN_LINK(({"-Trodata-segment", "0x1000"}), {
    Stderr_capture capture;
    set_parameters_target(select_target_by_emulation("elf_x86_64"));
    EXPECT_EQ("varn: error: -Trodata-segment is meaningless without "
	      "--rosegment\n",
	      capture.text());
  });
  // An unknown output format is reported and the choice then falls to -m, here a big-endian
  // PowerPC target. In the next case -m is unknown too, and the default 64-bit x86-64 target is
  // used.
  IN_LINK(({"--oformat=elf64-nothing", "-m", "elf32ppc"}), {
    Stderr_capture capture;
    parameters_force_valid_target();
    EXPECT_EQ("varn: error: unrecognized output format elf64-nothing\n",
	      capture.text());
    EXPECT_EQ(elfcpp::EM_PPC, parameters->target().machine_code());
    EXPECT_TRUE(parameters->target().is_big_endian());
  });
  IN_LINK(({"-m", "nothing"}), {
    Stderr_capture capture;
    parameters_force_valid_target();
    EXPECT_EQ("varn: error: unrecognized emulation nothing\n",
	      capture.text());
    EXPECT_EQ(elfcpp::EM_X86_64, parameters->target().machine_code());
    EXPECT_EQ(64, parameters->target().get_size());
  });
  // With nothing but a byte order to go by, no target can be chosen, and this is fatal, unlike the
  // unknown names above.
  EXPECT_EXIT(
    {
      install_options({"-EB"});
      parameters_force_valid_target();
    },
    ::testing::ExitedWithCode(1),
    "^varn: fatal error: no supported target for -EB/-EL option\n$");
}

// ---- Tasks, tokens and locks.

// A task that records its name when it runs; it waits on WAIT (deleted
// with the task) and holds HOLD (either may be null).
class Recording_task : public Placeholder_task
{
 public:
  // Either token may be null. Giving one task's HOLD token to another as WAIT is how the queue
  // tests below fix an order.
  Recording_task(std::vector<std::string>* log, const std::string& name,
		 Task_token* wait, Task_token* hold)
    : Placeholder_task(wait, hold, name), log_(log), names_asked_(0)
  { }

  // Calls the base class's get_name directly, so that running a task does not disturb the count
  // that NameIsAskedOnce checks.
  void
  run(Workqueue*)
  { this->log_->push_back(this->Placeholder_task::get_name()); }

  std::string
  get_name() const
  {
    ++this->names_asked_;
    return this->Placeholder_task::get_name();
  }

  int
  names_asked() const
  { return this->names_asked_; }

 private:
  // Borrowed: the vector has to outlive the task, so tests declare it before the queue or the
  // task.
  std::vector<std::string>* log_;
  // Mutable because get_name is const but has to count its calls.
  mutable int names_asked_;
};

// A runner that records its name.
class Recording_runner : public Task_function_runner
{
 public:
  // A runner has no tokens of its own; the Task_function that wraps it supplies the blocker to
  // wait for and the task name.
  Recording_runner(std::vector<std::string>* log, const std::string& name)
    : log_(log), label_(name)
  { }

  void
  run(Workqueue*, const Task*)
  { this->log_->push_back(this->label_); }

 private:
  std::vector<std::string>* log_;
  std::string label_;
};

Task_token*
blocker(int count)
{
  // The argument true makes a blocker token, false a lock token. COUNT has to equal the number of
  // tasks that will hold the token: one too many and the waiting task is stuck, one too few and a
  // removal finds nothing left to remove.
  Task_token* t = new Task_token(true);
  t->add_blockers(count);
  return t;
}

TEST(Tasks, NameIsAskedOnce)
{
  std::vector<std::string> log;
  Recording_task t(&log, "once", NULL, NULL);
  // name() keeps the first answer of get_name, so the second call does not ask again and the
  // counter stays at 1.
  EXPECT_EQ("once", t.name());
  EXPECT_EQ("once", t.name());
  EXPECT_EQ(1, t.names_asked());
}

TEST(Tasks, BlockerToken)
{
  // The count goes from 1 to 2 and back to 0. remove_blocker returns true only on the removal that
  // reaches zero, which is the moment a waiting task may run. The token may be deleted only now;
  // doing so with blockers left is an internal error.
  Task_token* t = blocker(1);
  EXPECT_TRUE(t->is_blocked());
  t->add_blocker();
  EXPECT_FALSE(t->remove_blocker());
  EXPECT_TRUE(t->remove_blocker());
  EXPECT_FALSE(t->is_blocked());
  delete t;
}

TEST(Tasks, MisuseIsInternalError)
{
  std::vector<std::string> log;
  Recording_task task(&log, "t", NULL, NULL);
  Recording_task other(&log, "o", NULL, NULL);
  const char* const internal = "^varn: internal error in ";
  // The two kinds of token do not mix: asking a lock token about blockers, or a blocker token
  // whether it is writable, is an internal error. Each statement below works on a child's copy of
  // these objects, so it starts from untouched tokens.
  Task_token b(true);
  Task_token l(false);
  EXPECT_EXIT(b.remove_blocker(), ::testing::ExitedWithCode(1), internal);
  EXPECT_EXIT(l.is_blocked(), ::testing::ExitedWithCode(1), internal);
  EXPECT_EXIT(b.is_writable(), ::testing::ExitedWithCode(1), internal);
  EXPECT_EXIT(l.add_blocker(), ::testing::ExitedWithCode(1), internal);
  // A lock token has one writer at a time, and only that writer may remove itself.
  EXPECT_EXIT({ l.add_writer(&task); l.add_writer(&other); },
	      ::testing::ExitedWithCode(1), internal);
  EXPECT_EXIT({ l.add_writer(&task); l.remove_writer(&other); },
	      ::testing::ExitedWithCode(1), internal);
  EXPECT_EXIT({ Task_token* t = blocker(1); delete t; },
	      ::testing::ExitedWithCode(1), internal);
  // Four tokens is the capacity of a locker, so the fifth add is the one that fails.
  EXPECT_EXIT(
    {
      Task_locker tl;
      Task_token* tokens[5];
      for (int i = 0; i < 5; ++i)
	{
	  tokens[i] = new Task_token(true);
	  tl.add(&task, tokens[i]);
	}
    },
    ::testing::ExitedWithCode(1), internal);
  EXPECT_EXIT(Task_function(NULL, NULL, "x"), ::testing::ExitedWithCode(1),
	      internal);
  // A task list has to be empty when it is destroyed; leaving the block with a task still on the
  // list is what fails.
  EXPECT_EXIT({ Task_list list; list.push_back(&task); },
	      ::testing::ExitedWithCode(1), internal);
  // A task cannot be put on a list it is already on.
  EXPECT_EXIT({ Task_list list; list.push_back(&task);
		list.push_back(&task); },
	      ::testing::ExitedWithCode(1), internal);
}

TEST(Tasks, LockerHoldsFourTokensInOrder)
{
  std::vector<std::string> log;
  Recording_task task(&log, "t", NULL, NULL);
  Task_token b1(true), b2(true), b3(true), l(false);
  Task_locker tl;
  // Adding a blocker token only stores it, while adding the lock token also makes the task its
  // writer. The order of the calls is the order of iteration.
  tl.add(&task, &b1);
  tl.add(&task, &l);
  tl.add(&task, &b2);
  tl.add(&task, &b3);
  Task_token* expected[] = { &b1, &l, &b2, &b3 };
  int i = 0;
  for (Task_locker::iterator p = tl.begin(); p != tl.end(); ++p, ++i)
    EXPECT_EQ(expected[i], *p);
  EXPECT_EQ(4, i);
  EXPECT_FALSE(l.is_writable());
  // The lock is given back by hand, since no queue runs here to release what the locker holds. It
  // has to name the same task that was added.
  l.remove_writer(&task);
}

TEST(Locks, CheckingWithoutThreads)
{
  // The lock exists only once the options are known.
  IN_LINK(({}), {
    Lock* lock = NULL;
    Initialize_lock init(&lock);
    EXPECT_TRUE(init.initialize());
    Lock* first = lock;
    EXPECT_TRUE(init.initialize());
    EXPECT_EQ(first, lock);
    ASSERT_NE(nullptr, lock);
    { Hold_lock h(*lock); }
    Condvar cv(*lock);
    lock->acquire();
    cv.wait();
    lock->release();
  });
  // Before the options are known it cannot be decided what kind of lock is needed, so initialize
  // returns false and leaves the pointer null. The caller can try again later.
  EXPECT_EXIT(
    {
      Lock* lock = NULL;
      Initialize_lock init(&lock);
      exit(!init.initialize() && lock == NULL ? 0 : 3);
    },
    ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(Lock(), ::testing::ExitedWithCode(1), "internal error");
  // Without threads a second acquire could not be waited out, so it is reported at once. Releasing
  // a lock that is not held, or waiting on a condition without holding its lock, fails in the same
  // way.
  DIES_IN_LINK(({}), { Lock lock; lock.acquire(); lock.acquire(); });
  DIES_IN_LINK(({}), { Lock lock; lock.release(); });
  DIES_IN_LINK(({}), { Lock lock; Condvar cv(lock); cv.wait(); });
}

// ---- Workqueue.

// Runs the queue with the tasks that QUEUE_TASKS adds; returns the order
// in which they ran.
template<typename F>
std::vector<std::string>
run_queue(F queue_tasks)
{
  // The log is declared before the queue, so it is destroyed after it and the tasks' pointers to
  // it stay valid throughout.
  std::vector<std::string> log;
  Workqueue wq(parameters->options());
  queue_tasks(&wq, &log);
  // process returns once no work is left, so the log is complete when it is returned.
  wq.process(0);
  return log;
}

typedef std::vector<std::string> Names;

TEST(Workqueue, QueueOrder)
{
  IN_LINK(({}), {
    Names order = run_queue([](Workqueue* wq, Names* log) {
      // Three priorities are mixed: queue_next goes ahead of everything, queue_soon ahead of the
      // normal queue. Within the soon and the normal group the first one in runs first, so "soon1"
      // comes before "soon2" and "a" before "b".
      wq->queue(new Recording_task(log, "a", NULL, NULL));
      wq->queue(new Recording_task(log, "b", NULL, NULL));
      wq->queue_soon(new Recording_task(log, "soon1", NULL, NULL));
      wq->queue_soon(new Recording_task(log, "soon2", NULL, NULL));
      wq->queue_next(new Recording_task(log, "next", NULL, NULL));
    });
    EXPECT_EQ((Names{"next", "soon1", "soon2", "a", "b"}), order);
  });
}

// A chain linked by blocker tokens, queued last-first, runs first to
// last; a parked task waits for its token even with nothing else queued.
TEST(Workqueue, ChainRunsInChainOrder)
{
  IN_LINK(({}), {
    Names order = run_queue([](Workqueue* wq, Names* log) {
      // Each token joins two neighbours: its holder's completion removes the one blocker and frees
      // the task that waits on it. t1 joins first to second, t2 second to third, and t3 third to
      // closing. "third" and "second" are queued while still blocked and so are parked.
      Task_token* t1 = blocker(1);
      Task_token* t2 = blocker(1);
      Task_token* t3 = blocker(1);
      wq->queue(new Recording_task(log, "third", t2, t3));
      wq->queue(new Recording_task(log, "second", t1, t2));
      wq->queue(new Recording_task(log, "first", NULL, t1));
      wq->queue(new Task_function(new Recording_runner(log, "closing"),
				  t3, "closing"));
    });
    EXPECT_EQ((Names{"first", "second", "third", "closing"}), order);
  });
}

// The closing task of a phase waits until every holder of its blocker
// ran, whatever the queue order.
TEST(Workqueue, ClosingTaskWaitsForItsBlockers)
{
  IN_LINK(({}), {
    Names order = run_queue([](Workqueue* wq, Names* log) {
      // The count of 4 matches the four holders: symbols, sections, data and relocate. "after" is
      // queued third but runs fifth, once the last of them has finished, and its own token then
      // frees "close".
      Task_token* final_blocker = blocker(4);
      Task_token* after = blocker(1);
      wq->queue(new Recording_task(log, "symbols", NULL, final_blocker));
      wq->queue(new Recording_task(log, "sections", NULL, final_blocker));
      wq->queue(new Recording_task(log, "after", final_blocker, after));
      wq->queue(new Recording_task(log, "data", NULL, final_blocker));
      wq->queue(new Recording_task(log, "relocate", NULL, final_blocker));
      wq->queue(new Task_function(new Recording_runner(log, "close"),
				  after, "close"));
    });
    EXPECT_EQ((Names{"symbols", "sections", "data", "relocate", "after",
		     "close"}),
	      order);
  });
}

TEST(Workqueue, LockTokenHandsOver)
{
  IN_LINK(({}), {
    Task_token* file_lock = new Task_token(false);
    Names order = run_queue([file_lock](Workqueue* wq, Names* log) {
      // The held token is a lock, which the queue releases when "holder" completes, so it is
      // writable afterwards. It can still be read at that point because a task deletes the token
      // it waits on, not the one it holds.
      wq->queue(new Recording_task(log, "holder", NULL, file_lock));
      wq->queue(new Recording_task(log, "other", NULL, NULL));
    });
    EXPECT_EQ((Names{"holder", "other"}), order);
    EXPECT_TRUE(file_lock->is_writable());
  });
}

TEST(Workqueue, StuckTasksAreInternalError)
{
  // Nothing will remove this blocker, so the queue runs out of work with a task still parked. That
  // is treated as an internal error and not as a wait without end.
  DIES_IN_LINK(({}), {
    Names log;
    Workqueue wq(parameters->options());
    wq.queue(new Recording_task(&log, "never", blocker(1), NULL));
    wq.process(0);
  });
  // A queue has to have at least one thread to run on, so a count of zero is refused.
  DIES_IN_LINK(({}), {
    Workqueue wq(parameters->options());
    wq.set_thread_count(0);
  });
}

TEST(Workqueue, DebugTaskLines)
{
  // EXPECT_EXIT is used directly because the text on standard error is what matters here. The
  // times vary from run to run, so only their form is matched: seconds with six decimals.
  EXPECT_EXIT(
    {
      install_options({"--debug=task"});
      Names log;
      Workqueue wq(parameters->options());
      wq.queue(new Recording_task(&log, "job", NULL, NULL));
      wq.process(0);
      exit(0);
    },
    ::testing::ExitedWithCode(0),
    "varn:   0 running   task job\n"
    "varn:   0 completed task job \\(user: [0-9]+\\.[0-9]{6} "
    "sys: [0-9]+\\.[0-9]{6} wall: [0-9]+\\.[0-9]{6}\\)\n");
}

// A task freed by its predecessor's blocker runs right after it when it
// is marked to run soon, ahead of the normal queue.
TEST(Workqueue, FreedSoonTaskRunsNext)
{
  IN_LINK(({}), {
    Names order = run_queue([](Workqueue* wq, Names* log) {
      // "follow-on" is parked at first, as t1 still has its blocker. When "reader" completes, the
      // task goes to the front group and not to the end of the queue, where "later" would have
      // come before it.
      Task_token* t1 = blocker(1);
      wq->queue(new Recording_task(log, "reader", NULL, t1));
      wq->queue(new Recording_task(log, "later", NULL, NULL));
      wq->queue_soon(new Recording_task(log, "follow-on", t1, NULL));
    });
    EXPECT_EQ((Names{"reader", "follow-on", "later"}), order);
  });
}

// ---- Back-end interface.

TEST(Target, LocalLabelNames)
{
  static const Target::Target_info info = test_info(64, false, false);
  Test_target<64, false> target(&info);
  struct Case { const char* name; bool local; };
  // Three prefixes make a name local: ".L", ".." and "_.L_". They have to match completely and in
  // case: "_.Lx" lacks the second underscore and ".l1" has a small l.
  const Case cases[] =
  {
    { ".L", true }, { ".L123", true }, { "..", true }, { "..x", true },
    { "_.L_", true }, { "_.L_x", true }, { "_.Lx", false }, { "_.L", false },
    { ".l1", false }, { ".", false }, { "L", false }, { "", false },
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.local, target.is_local_label_name(c.name)) << c.name;
}

TEST(Target, IcfUnsafePointerSections)
{
  static const Target::Target_info info = test_info(64, false, false);
  Test_target<64, false> target(&info);
  struct Case { const char* name; bool unsafe; };
  // By name, exception frames and sections holding one virtual table (_ZTV) or construction table
  // (_ZTC) are ruled out. Anything else, including a bare ".rodata" or ".data.rel.ro" without the
  // symbol suffix, gets the cautious answer true.
  const Case cases[] =
  {
    { ".rodata._ZTV3Foo", false }, { ".data.rel.ro._ZTV3Foo", false },
    { ".rodata._ZTC3Foo", false }, { ".data.rel.ro._ZTC3Foo", false },
    { ".eh_frame", false }, { ".eh_frame_hdr", false },
    { ".data.rel.ro", true }, { ".rodata", true }, { ".text", true },
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.unsafe, target.section_may_have_icf_unsafe_pointers(c.name))
      << c.name;
}

TEST(Target, InfoAccessorsAndSizeCheck)
{
  static const Target::Target_info info = test_info(32, true, false);
  Test_target<32, true> target(&info);
  EXPECT_EQ(32, target.get_size());
  EXPECT_TRUE(target.is_big_endian());
  EXPECT_TRUE(target.is_attributes_section(".test.attributes"));
  // The section name is compared as a whole, so a longer name with the same beginning is not
  // accepted.
  EXPECT_FALSE(target.is_attributes_section(".test.attributesx"));
  // Whether flags were set is tracked apart from their value, so a reader can tell "not set yet"
  // from a value of zero.
  EXPECT_FALSE(target.are_processor_specific_flags_set());
  target.set_processor_specific_flags(0x42);
  EXPECT_TRUE(target.are_processor_specific_flags_set());
  EXPECT_EQ(0x42u, target.processor_specific_flags());
  EXPECT_EQ(2, target.attributes_order(2));
  // The typedef is needed because the comma in the template arguments would split the macro's
  // arguments. A 64-bit target built on 32-bit info fails in its constructor.
  typedef Test_target<64, true> Wrong_size;
  EXPECT_EXIT(Wrong_size wrong(&info),
	      ::testing::ExitedWithCode(1), "internal error");
  EXPECT_EXIT(target.small_common_section_flags(),
	      ::testing::ExitedWithCode(1), "internal error");
}

TEST(Target, PageSizesFollowOptions)
{
  static const Target::Target_info info = test_info(64, false, false);
  // The values with no options given, for comparison with the two cases that follow.
  IN_LINK(({}), {
    Test_target<64, false> target(&info);
    EXPECT_EQ(0x10000u, target.abi_pagesize());
    EXPECT_EQ(0x1000u, target.common_pagesize());
    EXPECT_EQ(0x2000u, target.rosegment_gap());
  });
  // A maximum page size of 0 means the target's default, 0x10000. The common page size may not
  // exceed it, so 0x100000 is cut to 0x10000. The gap of 0x30 is taken as given, without rounding
  // to a page.
  IN_LINK(({"-z", "max-page-size=0", "-z", "common-page-size=0x100000",
	    "--rosegment-gap", "0x30"}), {
    Test_target<64, false> target(&info);
    EXPECT_EQ(0x10000u, target.abi_pagesize());
    EXPECT_EQ(0x10000u, target.common_pagesize());
    EXPECT_EQ(0x30u, target.rosegment_gap());
  });
  // Raising the maximum does not pull the common page size up with it: it stays at its default of
  // 0x1000.
  IN_LINK(({"-z", "max-page-size=0x200000"}), {
    Test_target<64, false> target(&info);
    EXPECT_EQ(0x200000u, target.abi_pagesize());
    EXPECT_EQ(0x1000u, target.common_pagesize());
  });
}

TEST(Target, ViewsAndHeader)
{
  static const Target::Target_info plain = test_info(64, false, false);
  static const Target::Target_info filled = test_info(32, false, true);
  Test_target<64, false> t64(&plain);
  Test_target<32, false> t32(&filled);

  unsigned char view[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };
  // The offset counts from zero, so offset 2 holds 3 and 4. At offset 7 two bytes would pass the
  // end of the 8-byte view and the answer is false; at offset 1 the byte is 2 and not 3.
  EXPECT_TRUE(t64.match_view(view, 8, 2, "\x03\x04", 2));
  EXPECT_FALSE(t64.match_view(view, 8, 7, "\x08\x09", 2));
  EXPECT_FALSE(t64.match_view(view, 8, 1, "\x03", 1));
  // The fill comes from the target's info: the first target writes zeros to bytes 1 and 2, the
  // second 0x90 to bytes 5 to 7. The ranges do not touch, so one array can check both.
  t64.set_view_to_nop(view, 8, 1, 2);
  t32.set_view_to_nop(view, 8, 5, 3);
  const unsigned char expected[8] = { 1, 0, 0, 4, 5, 0x90, 0x90, 0x90 };
  EXPECT_EQ(0, memcmp(view, expected, 8));
  // A match past the end just fails, but a write past the end is an internal error.
  EXPECT_EXIT(t64.set_view_to_nop(view, 8, 7, 2),
	      ::testing::ExitedWithCode(1), "internal error");

  unsigned char header[64] = { 0 };
  // Without an OS ABI set, the header byte stays as it was. Once one is set, the same call stores
  // it in the header.
  t64.adjust_elf_header(header, 64);
  EXPECT_EQ(0, header[elfcpp::EI_OSABI]);
  t64.set_osabi(elfcpp::ELFOSABI_FREEBSD);
  t64.adjust_elf_header(header, 64);
  EXPECT_EQ(elfcpp::ELFOSABI_FREEBSD, header[elfcpp::EI_OSABI]);
  t32.set_osabi(elfcpp::ELFOSABI_GNU);
  // A 32-bit ELF header has 52 bytes, so a 64-byte view does not fit this target.
  EXPECT_EXIT(t32.adjust_elf_header(header, 64),
	      ::testing::ExitedWithCode(1), "internal error");
}

TEST(Target, PltUnwindLocation)
{
  static const Target::Target_info info = test_info(64, false, false);
  Test_target<64, false> target(&info);
  Output_section plt(".plt", elfcpp::SHT_PROGBITS, elfcpp::SHF_ALLOC);
  uint64_t address;
  off_t len;
  // The location can be given only after the section has an address and a final size, so this call
  // comes before both and fails. The steps below supply them in order.
  EXPECT_EXIT(target.plt_fde_location(&plt, NULL, &address, &len),
	      ::testing::ExitedWithCode(1), "internal error");
  plt.set_address(0x1000);
  plt.set_current_data_size(0x40);
  plt.finalize_data_size();
  target.plt_fde_location(&plt, NULL, &address, &len);
  EXPECT_EQ(0x1000u, address);
  EXPECT_EQ(0x40, len);
}

// An ELF header of class SIZE and byte order BIG with file type TYPE and
// no sections.
template<int size, bool big_endian>
std::vector<unsigned char>
elf_header(int type)
{
  // The buffer gets its full size first because Ehdr_write writes straight into it. Fields that
  // are not set stay zero, and these include the section table offset and the section count.
  std::vector<unsigned char> h(elfcpp::Elf_sizes<size>::ehdr_size, 0);
  elfcpp::Ehdr_write<size, big_endian> w(h.data());
  w.put_e_type(type);
  w.put_e_ehsize(elfcpp::Elf_sizes<size>::ehdr_size);
  w.put_e_shentsize(elfcpp::Elf_sizes<size>::shdr_size);
  return h;
}

TEST(Target, ObjectCreationByFileType)
{
  // The outcome depends on the file type and the input: a relocatable file gives a regular object,
  // a shared one a dynamic object. An executable is taken only for a just-symbols input. Otherwise
  // the result is null, with an error that gives the type number, 2 for an executable and 4 for a
  // core file.
  static const Target::Target_info info = test_info(32, true, false);
  IN_LINK(({}), {
    Test_target<32, true> target(&info);
    Input_file_argument plain_arg("plain.o", INPUT_FILE_TYPE_FILE, "",
				  false, parameters->options());
    Input_file_argument syms_arg("syms.o", INPUT_FILE_TYPE_FILE, "", true,
				 parameters->options());
    Input_file plain(&plain_arg);
    Input_file syms(&syms_arg);
    std::vector<unsigned char> rel = elf_header<32, true>(elfcpp::ET_REL);
    std::vector<unsigned char> exec = elf_header<32, true>(elfcpp::ET_EXEC);
    std::vector<unsigned char> dyn = elf_header<32, true>(elfcpp::ET_DYN);
    std::vector<unsigned char> core = elf_header<32, true>(elfcpp::ET_CORE);

    std::unique_ptr<Object> o(target.make_elf_object(
	"a.o", &plain, 0, elfcpp::Ehdr<32, true>(rel.data())));
    ASSERT_NE(nullptr, o);
    EXPECT_FALSE(o->is_dynamic());
    o.reset(target.make_elf_object("s.o", &syms, 0,
				   elfcpp::Ehdr<32, true>(exec.data())));
    ASSERT_NE(nullptr, o);
    EXPECT_FALSE(o->is_dynamic());
    o.reset(target.make_elf_object("l.so", &plain, 0,
				   elfcpp::Ehdr<32, true>(dyn.data())));
    ASSERT_NE(nullptr, o);
    EXPECT_TRUE(o->is_dynamic());

    Stderr_capture capture;
    EXPECT_EQ(nullptr,
	      target.make_elf_object("x", &plain, 0,
				     elfcpp::Ehdr<32, true>(exec.data())));
    EXPECT_EQ(nullptr,
	      target.make_elf_object("c", &plain, 0,
				     elfcpp::Ehdr<32, true>(core.data())));
    EXPECT_EQ("varn: error: x: unsupported ELF file type 2\n"
	      "varn: error: c: unsupported ELF file type 4\n",
	      capture.text());
    EXPECT_EQ(2, parameters->errors()->error_count());
  });
}

TEST(Target, DiagnosticsAtRelocationLocation)
{
  // The location is the name of the object in relinfo followed by the offset in hexadecimal. Of
  // the five undefined references four are printed and counted, which with "bad thing" makes five
  // errors; the warning is counted apart.
  IN_LINK(({}), {
    std::vector<unsigned char> h = elf_header<32, true>(elfcpp::ET_REL);
    Sized_relobj_file<32, true> obj("lib.o", NULL, 0,
				    elfcpp::Ehdr<32, true>(h.data()));
    Relocate_info<32, true> relinfo = { NULL, NULL, &obj, 1, NULL, 2,
					NULL };
    Symbol* sym = test_symbol("gone", NULL, &obj, elfcpp::STT_FUNC);
    Stderr_capture capture;
    varn_error_at_location(&relinfo, 0, 0x10, "bad %s", "thing");
    varn_warning_at_location(&relinfo, 1, 0x20, "odd");
    for (int i = 0; i < 5; ++i)
      varn_undefined_symbol_at_location(sym, &relinfo, 2, 0x30);
    EXPECT_EQ("lib.o(+0x10): error: bad thing\n"
	      "lib.o(+0x20): warning: odd\n"
	      "lib.o(+0x30): error: undefined reference to 'gone'\n"
	      "lib.o(+0x30): error: undefined reference to 'gone'\n"
	      "lib.o(+0x30): error: undefined reference to 'gone'\n"
	      "lib.o(+0x30): error: undefined reference to 'gone'\n",
	      capture.text());
    EXPECT_EQ(5, parameters->errors()->error_count());
    EXPECT_EQ(1, parameters->errors()->warning_count());
  });
}

TEST(Target, SplitStackErrorOncePerLink)
{
  // Two calls for the same object give one message. By default the callee's type decides whether a
  // call is to non-split code: a function symbol counts, a data symbol does not.
  static const Target::Target_info info = test_info(64, false, false);
  IN_LINK(({}), {
    Test_target<64, false> target(&info);
    Test_relobj obj("caller.o", NULL);
    std::string from, to;
    Stderr_capture capture;
    target.calls_non_split(&obj, 1, 0, 4, NULL, 0, &from, &to);
    target.calls_non_split(&obj, 2, 0, 4, NULL, 0, &from, &to);
    EXPECT_EQ("varn: error: linker does not include stack split support "
	      "required by caller.o\n",
	      capture.text());
    Symbol* fn = test_symbol("f", NULL, &obj, elfcpp::STT_FUNC);
    Symbol* data = test_symbol("d", NULL, &obj, elfcpp::STT_OBJECT);
    EXPECT_TRUE(target.is_call_to_non_split(fn, 0));
    EXPECT_FALSE(target.is_call_to_non_split(data, 0));
  });
}

// ---- Back-end selection.

TEST(Selection, ListOrder)
{
  std::vector<const char*> names;
  supported_emulation_names(&names);
  // Copied to strings so that the comparison is by text; comparing the char pointers would compare
  // addresses. The order matters because it is part of what is expected.
  std::vector<std::string> emulations(names.begin(), names.end());
  EXPECT_EQ((Names{"", "elf32tilegx_be", "elf64tilegx_be", "elf32tilegx",
		   "elf64tilegx", "armelfb", "armelfb_nacl", "armelf",
		   "armelf_nacl", "elf64lppc",
		   "elf64ppc", "elf32lppc", "elf32ppc", "elf64_sparc",
		   "elf32_sparc", "elf32_x86_64", "elf32_x86_64_nacl",
		   "elf_x86_64", "elf_x86_64_nacl", "elf_i386",
		   "elf_i386_nacl"}),
	    emulations);
  // Emptied so that the size and the positions checked next cover the target names alone.
  names.clear();
  supported_target_names(&names);
  ASSERT_EQ(24u, names.size());
  EXPECT_STREQ("elf32-korvo", names[0]);
  EXPECT_STREQ("elf32-bigarm-nacl", names[6]);
  EXPECT_STREQ("elf64-sparc", names[13]);
  EXPECT_STREQ("elf32-x86-64-nacl", names[17]);
  EXPECT_STREQ("elf32-i386", names[21]);
  EXPECT_STREQ("elf32-i386-freebsd", names[22]);
  EXPECT_STREQ("elf32-i386-nacl", names[23]);
}

TEST(Selection, SearchesFindTheRightSelector)
{
  Target* sparc64 = select_target_by_bfd_name("elf64-sparc");
  ASSERT_NE(nullptr, sparc64);
  EXPECT_EQ(64, sparc64->get_size());
  EXPECT_TRUE(sparc64->is_big_endian());
  EXPECT_EQ(elfcpp::EM_SPARCV9, sparc64->machine_code());

  // Two asks create one target.
  EXPECT_EQ(sparc64, select_target_by_bfd_name("elf64-sparc"));
  // The BFD name and the emulation name are two keys to one selector, so they return the same
  // pointer. Callers may therefore compare targets by address.
  EXPECT_EQ(sparc64, select_target_by_emulation("elf64_sparc"));

  Target* x86_64 = select_target_by_emulation("elf_x86_64");
  ASSERT_NE(nullptr, x86_64);
  EXPECT_EQ(64, x86_64->get_size());
  EXPECT_EQ(elfcpp::EM_X86_64, x86_64->machine_code());
  EXPECT_EQ(x86_64, select_target_by_bfd_name("elf64-x86-64"));
  // The third way in, by machine, size and byte order as read from a file header. It leads to the
  // same object as the two names.
  EXPECT_EQ(x86_64, select_target(NULL, 0, elfcpp::EM_X86_64, 64, false,
				  0, 0));

  EXPECT_EQ(nullptr, select_target_by_emulation("nothing"));
  EXPECT_EQ(nullptr, select_target_by_bfd_name("elf64-nothing"));
  // Names are compared with case.
  EXPECT_EQ(nullptr, select_target_by_bfd_name("ELF64-SPARC"));

  // The Korvo selector (machine 0) declines other machines of its class.
  Target* korvo = select_target(NULL, 0, elfcpp::EM_KORVO, 32, true, 0, 0);
  ASSERT_NE(nullptr, korvo);
  EXPECT_EQ(elfcpp::EM_KORVO, korvo->machine_code());
  EXPECT_EQ(korvo, select_target_by_bfd_name("elf32-korvo"));
  Target* ppc = select_target(NULL, 0, elfcpp::EM_PPC, 32, true, 0, 0);
  ASSERT_NE(nullptr, ppc);
  EXPECT_EQ(elfcpp::EM_PPC, ppc->machine_code());
  // SPARC32PLUS is a machine number of its own that still gives a 32-bit target, apart from the
  // 64-bit one above.
  Target* sparc32 = select_target(NULL, 0, elfcpp::EM_SPARC32PLUS, 32, true,
				  0, 0);
  ASSERT_NE(nullptr, sparc32);
  EXPECT_EQ(32, sparc32->get_size());
  // A known machine is not enough: EM_386 with size 64 fits no selector, and the answer is null
  // and not a near match.
  EXPECT_EQ(nullptr, select_target(NULL, 0, elfcpp::EM_386, 64, false, 0,
				   0));
}

// A selector registered last is asked first: with machine 0 and the
// default recognition it claims every input of its class and byte order;
// one that declines lets the walk go on.
template<bool accept>
class Test_selector : public Target_selector
{
 public:
  // The same name serves as BFD name and as emulation, so the selector can be found either way.
  Test_selector(const char* bfd_name)
    : Target_selector(0, 32, true, bfd_name, bfd_name), created_(0)
  { }

  // Counts real creations. It is public so that MachineZeroSelectors can check that repeated
  // selections share one target.
  int created_;

 protected:
  Target*
  do_instantiate_target()
  {
    static const Target::Target_info info = test_info(32, true, false);
    ++this->created_;
    return new Test_target<32, true>(&info);
  }

  // Goes through instantiate_target and not do_instantiate_target, because the base class keeps
  // the target it made; that is why the count stays at 1. The machine argument is ignored, so
  // EM_PPC and EM_KORVO are claimed alike.
  Target*
  do_recognize(Input_file*, off_t, int, int, int)
  { return accept ? this->instantiate_target() : NULL; }
};

TEST(Selection, MachineZeroSelectors)
{
  // Runs in a child because a new selector joins a process-wide list and would change the lookups
  // of later tests. The decliner leaves the PowerPC result as it was; the claimer then takes it
  // over, while a 64-bit request is not affected.
  EXPECT_EXIT(
    {
      Target* ppc = select_target(NULL, 0, elfcpp::EM_PPC, 32, true, 0, 0);
      Test_selector<false>* decliner = new Test_selector<false>("decline");
      bool ok = (select_target(NULL, 0, elfcpp::EM_PPC, 32, true, 0, 0)
		 == ppc);
      Test_selector<true>* claimer = new Test_selector<true>("claim");
      Target* claimed = select_target(NULL, 0, elfcpp::EM_PPC, 32, true, 0,
				      0);
      ok = (ok
	    && claimed != ppc
	    && claimed == select_target(NULL, 0, elfcpp::EM_KORVO, 32, true,
					0, 0)
	    && claimed == select_target_by_bfd_name("claim")
	    && claimer->created_ == 1
	    && decliner->created_ == 0
	    && select_target(NULL, 0, elfcpp::EM_SPARCV9, 64, true, 0, 0)
	       != claimed);
      exit(ok ? 0 : 3);
    },
    ::testing::ExitedWithCode(0), "");
}

TEST(Selection, PrintOutputFormat)
{
  // No target is set at this point, so the name comes from --oformat. In the next case a target is
  // set and takes precedence over the same option.
  IN_LINK(({"--oformat=elf32-littlearm"}), {
    testing::internal::CaptureStdout();
    print_output_format();
    EXPECT_EQ("elf32-littlearm\n", testing::internal::GetCapturedStdout());
  });
  // A set target is named by its own selector.
  IN_LINK(({"--oformat=elf32-littlearm"}), {
    set_parameters_target(select_target_by_emulation("elf32_x86_64"));
    testing::internal::CaptureStdout();
    print_output_format();
    EXPECT_EQ("elf32-x86-64\n", testing::internal::GetCapturedStdout());
  });
  IN_LINK(({}), {
    testing::internal::CaptureStdout();
    print_output_format();
    EXPECT_EQ("elf64-x86-64\n", testing::internal::GetCapturedStdout());
  });
}

// ---- Timer.

TEST(Timer, PassesAndBounds)
{
  // start comes first, as each stamp measures from an earlier point. The times may be zero, since
  // a pass can be shorter than the clock's resolution, so the checks ask only that none is
  // negative.
  Timer timer;
  timer.start();
  timer.stamp(0);
  timer.stamp(1);
  timer.stamp(2);
  for (int pass = 0; pass < 3; ++pass)
    {
      Timer::TimeStats t = timer.get_pass_time(pass);
      EXPECT_GE(t.wall, 0);
      EXPECT_GE(t.user, 0);
      EXPECT_GE(t.sys, 0);
    }
  // There are three passes, 0 to 2. The index is checked at both ends, here one above and one
  // below the range.
  EXPECT_EXIT(timer.stamp(3), ::testing::ExitedWithCode(1),
	      "internal error in stamp");
  EXPECT_EXIT(timer.get_pass_time(-1), ::testing::ExitedWithCode(1),
	      "internal error in get_pass_time");
}

TEST(Timer, Version)
{
  testing::internal::CaptureStdout();
  print_version(true);
  EXPECT_EQ("Ostrel varn (Ostrel Objwerk 2.24) 1.11\n",
	    testing::internal::GetCapturedStdout());
  EXPECT_STREQ("1.11", get_version_string());
}

} // End anonymous namespace.

// Records from an arena are 8-byte aligned and never overlap, also across
// blocks and for a record larger than a block; a record given back is
// handed out again only for its own size.
TEST(Arena, RecordsAndRecycling)
{
  varn::Arena arena;
  std::vector<std::pair<char*, size_t>> records;
  // The sizes include odd ones, which need rounding up to keep the alignment, the neighbours 256
  // and 257, and one of 3 MiB, more than a block holds.
  const size_t sizes[] = {1, 8, 13, 24, 256, 257, 4000, 3 * 1024 * 1024, 40};
  for (int round = 0; round < 300; ++round)
    for (size_t size : sizes)
      {
	// One record larger than a block is enough.
	if (size > 1024 * 1024 && round > 0)
	  continue;
	char* p = static_cast<char*>(arena.allocate(size));
	EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % 8);
	// The whole record is written, so a record that reached past the arena's memory could show as
	// a crash or as damage to the arena.
	memset(p, round & 0xff, size);
	records.push_back({p, size});
      }
  // After sorting by address it is enough to compare neighbours: if each record ends at or before
  // the start of the next, no two overlap.
  std::sort(records.begin(), records.end());
  for (size_t i = 1; i < records.size(); ++i)
    ASSERT_LE(records[i - 1].first + records[i - 1].second, records[i].first);

  // Sizes are rounded up to a multiple of 8 and records are reused by that rounded size. The
  // request for 40 bytes does not get the returned 48-byte record, but the one for 44 is rounded
  // to 48 and does.
  void* z = arena.allocate_zeroed(48);
  EXPECT_EQ(std::string(48, '\0'), std::string(static_cast<char*>(z), 48));
  arena.recycle(z, 48);
  void* other = arena.allocate(40);
  EXPECT_NE(z, other);
  EXPECT_EQ(z, arena.allocate(44));
  // Records too large to keep are dropped, not reused.
  void* big = arena.allocate(4000);
  arena.recycle(big, 4000);
  EXPECT_NE(big, arena.allocate(4000));
}

// A node table on an arena finds what it holds through growth and erasure,
// and erased nodes are reused.
TEST(Arena, NodeTable)
{
  varn::Arena arena;
  typedef std::unordered_map<int, int, std::hash<int>, std::equal_to<int>,
			     varn::Arena_allocator<std::pair<const int, int>>>
    Table;
  // The allocator has no arena unless it is given one, so it is passed here. The arena is declared
  // before the table and therefore outlives it, which the table needs when it gives its nodes
  // back.
  Table table(0, std::hash<int>(), std::equal_to<int>(),
	      Table::allocator_type(&arena));
  for (int i = 0; i < 100000; ++i)
    EXPECT_TRUE(table.try_emplace(i, 2 * i).second);
  for (int i = 0; i < 100000; i += 2)
    table.erase(i);
  // The new keys are negative, -1, -3 and so on, so they cannot meet a key still in the table. The
  // size is then 100000 - 50000 + 25000 = 75000.
  for (int i = 0; i < 50000; i += 2)
    table.try_emplace(-i - 1, i);
  EXPECT_EQ(75000u, table.size());
  for (int i = 0; i < 100000; ++i)
    {
      Table::const_iterator p = table.find(i);
      if (i % 2 == 0)
	EXPECT_TRUE(p == table.end());
      else
	EXPECT_EQ(2 * i, p->second);
    }
  // The key -49 was made from i = 48, which is its value.
  EXPECT_EQ(48, table.at(-49));
}

// The folding hash reads 32 bytes a step in four lanes, then eight a
// step: equal bytes hash alike at every alignment, and a change in any
// byte, in the byte tail or in the length changes the hash.
TEST(IcfHash, EqualBytesAlikeAnyChangeDiffers)
{
  std::vector<unsigned char> data(1000);
  // A fixed seed gives the same bytes in each run, so a failure can be repeated. The arithmetic
  // wraps at 32 bits, and bits 16 to 23 are used because the low bits of such a generator repeat
  // quickly.
  uint32_t x = 12345;
  for (unsigned char& c : data)
    {
      x = x * 1103515245 + 12345;
      c = static_cast<unsigned char>(x >> 16);
    }
  // The lengths lie on and beside the step sizes 8, 16, 32 and 64, where the code changes from one
  // loop to the next; 0 checks the empty input.
  for (size_t len : {0, 1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 500})
    {
      std::vector<unsigned char> copy(data.begin(), data.begin() + len + 8);
      const uint64_t h = varn::icf_hash(data.data(), len);
      for (size_t start : {1, 3, 7})
	{
	  // Prefixes of 1, 3 and 7 bytes shift the same data to other alignments. The hash has to
	  // depend on the bytes and not on their address.
	  std::vector<unsigned char> moved(start, 0xee);
	  moved.insert(moved.end(), data.begin(), data.begin() + len);
	  EXPECT_EQ(h, varn::icf_hash(moved.data() + start, len))
	    << "start " << start << " length " << len;
	}
      EXPECT_NE(h, varn::icf_hash(data.data(), len + 1)) << "length " << len;
      // The optional third argument takes part in the hash, so the same bytes with another value
      // hash differently.
      EXPECT_NE(h, varn::icf_hash(data.data(), len, 1)) << "length " << len;
      // Short inputs have each byte changed. Longer ones are sampled every 7 bytes; as 7 shares no
      // factor with 8 or 32, the samples move through the positions in a word and in a 32-byte
      // step.
      for (size_t at = 0; at < len; at += (len > 20 ? 7 : 1))
	{
	  copy[at] ^= 0x10;
	  EXPECT_NE(h, varn::icf_hash(copy.data(), len))
	    << "length " << len << " byte " << at;
	  // The same XOR restores the byte, so the next round again differs from the data in a single
	  // place.
	  copy[at] ^= 0x10;
	}
    }
}
