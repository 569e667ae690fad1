// The App's idle cost on each long-lived screen: for every screen a fresh App
// process (this program, run with --screen) under an Xvfb display of our own
// at 1920 × 1080 is brought to the screen, left to settle, and its CPU time
// (utime + stime of all its threads) and resident memory are read from /proc
// over the measuring window. Prints a table; judging it is up to you.
//
//   app_bench [--seconds N] [--settle N] [--shots DIR] [screen...]
#include "screen_driver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string_view>

namespace twk::bench {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Width, height and colour depth, in the form that Xvfb's -screen option takes.
constexpr char kScreenSize[] = "1920x1080x24";
// With the number of tries below, the search covers displays :140 to :179.
constexpr int kFirstDisplay = 140;
constexpr int kDisplayTries = 40;
// Starting the backend, the daemon and its agent, signing in and a session's
// start take well under this; a child that is not ready by then is stuck.
constexpr int kReadyWaitMs = 180000;

// cpuSeconds is a running total since the process began, so only the difference of two samples
// means anything. rssMb is the value at the moment of reading.
struct Sample {
  double cpuSeconds = 0;
  double rssMb = 0;
};

// Gives nothing if either file cannot be opened, as when the process is gone, or if stat is too
// short. measure() takes that as the end of the App.
std::optional<Sample> readProcess(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!stat.open(QIODevice::ReadOnly) || !status.open(QIODevice::ReadOnly)) return std::nullopt;
  // Fields after the command's closing parenthesis: state is field 3, utime 14, stime 15.
  const QByteArray text = stat.readAll();
  // The command name may itself hold spaces and parentheses, so the split starts after the last
  // one. From "12 (a b) S 1 ..." the first piece is S, field 3, which puts utime at index 11 and
  // stime at index 12.
  const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
  if (fields.size() < 13) return std::nullopt;
  const double ticks = double(sysconf(_SC_CLK_TCK));
  Sample s;
  s.cpuSeconds = (fields[11].toDouble() + fields[12].toDouble()) / ticks;
  for (const QByteArray& line : status.readAll().split('\n')) {
    // The value is in kB: "VmRSS: 204800 kB" gives 204800 / 1024 = 200.
    if (line.startsWith("VmRSS:"))
      s.rssMb = line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
  }
  return s;
}

// An Xvfb of our own on the first free display number.
class Display {
 public:
  // Passes over each number whose lock file or socket exists, then launches Xvfb and polls for its
  // socket, which is what clients connect to. name() is empty until this has returned true.
  bool start() {
    for (int n = kFirstDisplay; n < kFirstDisplay + kDisplayTries; ++n) {
      if (QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)) ||
          QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
        continue;
      server_.setProgram(QStringLiteral("Xvfb"));
      server_.setArguments(
          {QStringLiteral(":%1").arg(n), "-screen", "0", kScreenSize, "-nolisten", "tcp"});
      server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
      server_.start();
      // A program that cannot be launched would fail the same way for the next number, so the
      // search ends here.
      if (!server_.waitForStarted(5000)) return false;
      const auto deadline = Clock::now() + 10s;
      while (Clock::now() < deadline && server_.state() == QProcess::Running &&
             !QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
        QThread::msleep(50);
      if (server_.state() == QProcess::Running) {
        name_ = QStringLiteral(":%1").arg(n);
        return true;
      }
    }
    return false;
  }
  ~Display() {
    if (server_.state() == QProcess::NotRunning) return;
    // A polite stop lets Xvfb remove its lock file and socket, the same files start() looks for
    // when it picks a number.
    server_.terminate();
    server_.waitForFinished(5000);
  }
  QString name() const { return name_; }

 private:
  QProcess server_;
  QString name_;
};

// The numbers count only while failure is empty; runBench prints one or the other.
struct Figures {
  QString screen;
  double cpuPercent = 0;
  double rssMeanMb = 0;
  double rssMaxMb = 0;
  QString failure;
};

// Runs one screen from launch to stop: wait for the ready line, settle, take a first sample, then
// sample once a second. CPU comes from the first and last samples, memory from all those after the
// first.
Figures measure(const QString& screen, const QString& display, int settleSeconds, int seconds,
                const QString& shots) {
  Figures f;
  f.screen = screen;
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // These three settings put the child on our own display through X11, even when the bench is
  // started from a Wayland desktop.
  env.insert("DISPLAY", display);
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.remove("WAYLAND_DISPLAY");
  child.setProcessEnvironment(env);
  // The child is this same executable; main sends --screen to runScreen.
  child.setProgram(QCoreApplication::applicationFilePath());
  child.setArguments({"--screen", screen});
  child.setProcessChannelMode(QProcess::SeparateChannels);
  child.start();
  QByteArray out, err;
  const bool ready = [&] {
    const auto deadline = Clock::now() + std::chrono::milliseconds(kReadyWaitMs);
    while (Clock::now() < deadline && child.state() != QProcess::NotRunning) {
      // Short waits let the loop notice a child that has ended, and the deadline, even when
      // nothing is printed.
      child.waitForReadyRead(200);
      out += child.readAllStandardOutput();
      err += child.readAllStandardError();
      // Output is gathered across reads, so a ready line that arrives in two pieces is still
      // found. The newline keeps a half-written line from counting.
      if (out.contains(QByteArray(kReadyLine) + '\n')) return true;
    }
    return false;
  }();
  // Closing the child's input comes first, with 20 s to end by itself; only then is it killed. The
  // last error output is collected afterwards.
  const auto stop = [&] {
    child.closeWriteChannel();
    if (!child.waitForFinished(20000)) {
      child.kill();
      child.waitForFinished(5000);
    }
    err += child.readAllStandardError();
  };
  if (!ready) {
    // Stopping first lets the failure text include what the child wrote while ending.
    stop();
    f.failure = QStringLiteral("not ready: ") + QString::fromUtf8(err.right(2000));
    return f;
  }

  // Work left over from start-up falls into this pause and stays out of the first sample.
  QThread::sleep(unsigned(settleSeconds));
  const qint64 pid = child.processId();
  const auto first = readProcess(pid);
  const auto start = Clock::now();
  double rssSum = 0;
  int rssCount = 0;
  std::optional<Sample> last = first;
  // A failed reading empties last and ends the loop early. Each tick is reckoned from start, so a
  // late sample does not push back the ones after it.
  for (int i = 1; i <= seconds && last; ++i) {
    // The child's output is drained so that it never blocks on a full pipe.
    const auto tick = start + std::chrono::seconds(i);
    while (Clock::now() < tick && child.state() == QProcess::Running) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(tick - Clock::now());
      // A remainder under a millisecond rounds down to 0; waiting at least 1 ms keeps the loop
      // from spinning.
      child.waitForReadyRead(int(std::max<qint64>(1, left.count())));
      child.readAllStandardOutput();
      // Only the newest 4000 bytes are kept, so a talkative child cannot grow the buffer without
      // limit.
      err = (err + child.readAllStandardError()).right(4000);
    }
    last = readProcess(pid);
    if (last) {
      rssSum += last->rssMb;
      ++rssCount;
      f.rssMaxMb = std::max(f.rssMaxMb, last->rssMb);
    }
  }
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  if (!first || !last || rssCount == 0) {
    f.failure =
        QStringLiteral("the App ended while measured: ") + QString::fromUtf8(err.right(2000));
  } else {
    // Percent of one core: 1.5 CPU seconds over 30 s of real time is 5. Several busy threads can
    // take it above 100. The measured wall time is used because the last tick may come late.
    f.cpuPercent = 100 * (last->cpuSeconds - first->cpuSeconds) / wall;
    f.rssMeanMb = rssSum / rssCount;
  }
  // Taken after the last sample, so the grab does not disturb the figures, and before stop(),
  // while the window is still up.
  if (!shots.isEmpty()) {
    QDir().mkpath(shots);
    QProcess::execute(QStringLiteral("import"), {"-display", display, "-window", "root",
                                                 QDir(shots).filePath(screen + ".png")});
  }
  stop();
  return f;
}

QString loadAverage() {
  QFile file(QStringLiteral("/proc/loadavg"));
  if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("?");
  // Keeps the three averages: "0.50 0.40 0.30 1/200 999" becomes "0.50 0.40 0.30".
  return QString::fromLatin1(file.readAll()).section(' ', 0, 2);
}

// Returns 0 when each screen was measured, 1 when one failed or no display came up, and 2 for bad
// arguments.
int runBench(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  int seconds = 30;
  int settle = 5;
  QString shots;
  QStringList screens;
  const QStringList args = application.arguments().mid(1);
  // An option given last without its value falls through to the usage text. toInt gives 0 for text
  // that is no number, so "--seconds x" measures for 1 s and "--settle x" does not settle.
  for (int i = 0; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--seconds") && i + 1 < args.size())
      seconds = std::max(1, args[++i].toInt());
    else if (args[i] == QLatin1String("--settle") && i + 1 < args.size())
      settle = std::max(0, args[++i].toInt());
    else if (args[i] == QLatin1String("--shots") && i + 1 < args.size())
      shots = args[++i];
    else if (benchScreens().contains(args[i]))
      screens << args[i];
    else {
      std::fprintf(stderr, "usage: app_bench [--seconds N] [--settle N] [--shots DIR] [%s]...\n",
                   qPrintable(benchScreens().join('|')));
      return 2;
    }
  }
  if (screens.isEmpty()) screens = benchScreens();

  Display display;
  if (!display.start()) {
    std::fprintf(stderr, "app_bench: no Xvfb display could be started\n");
    return 1;
  }
  std::printf("App under Xvfb %s (%s), %d s settle, %d s measured per screen; load %s\n",
              qPrintable(display.name()), kScreenSize, settle, seconds, qPrintable(loadAverage()));
  std::printf("%-16s %10s %12s %11s\n", "screen", "CPU %core", "RSS mean MB", "RSS max MB");
  std::fflush(stdout);
  int failures = 0;
  // Screens run one after another on the same display, so they do not compete for the processor. A
  // failure is counted and the next screen still runs.
  for (const QString& screen : screens) {
    const Figures f = measure(screen, display.name(), settle, seconds, shots);
    if (!f.failure.isEmpty()) {
      ++failures;
      std::printf("%-16s %s\n", qPrintable(screen), qPrintable(f.failure));
    } else {
      std::printf("%-16s %10.1f %12.0f %11.0f\n", qPrintable(screen), f.cpuPercent, f.rssMeanMb,
                  f.rssMaxMb);
    }
    // Standard output is buffered when redirected; flushing shows each row as soon as its screen
    // is done.
    std::fflush(stdout);
  }
  std::printf("load after: %s\n", qPrintable(loadAverage()));
  return failures ? 1 : 0;
}

}  // namespace
}  // namespace twk::bench

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--screen")
    return twk::bench::runScreen(argc, argv, QString::fromLatin1(argv[2]));
  return twk::bench::runBench(argc, argv);
}
