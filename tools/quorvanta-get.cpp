// quorvanta-get: downloads one URL with the program's download engine and slot logic.
//
//   quorvanta-get [--verbose] [--parts N] [--user-agent TEXT] [--proxy HOST:PORT] [--dir FOLDER]
//                 [--connect-timeout S] [--read-timeout S] [--retries N] [--retry-delay S]
//                 [--referer URL] [--user NAME] [--password TEXT] [--limit-rate RATE] URL
//
// A login is sent to the URL's own server only: from --user and --password (the password from
// the environment variable QUORVANTA_PASSWORD when --password is not given, so it need not show
// in a process list), or written into the URL ("http://user:pass@host/..."), which is then used
// without it.
// On a terminal it shows one progress line (percent, size, speed, time left) rewritten in place;
// the job's log lines are printed as they happen with --verbose, or when the output is not a
// terminal. Exit status:
// 0 complete, 1 failed, 2 bad arguments, 130/143 paused by SIGINT/SIGTERM. A paused or failed
// job keeps its record beside the target as "<target>.qvjob"; the same command resumes it, also
// after a kill (the record is saved every 2 s, after the file's bytes it counts are on disk).
// The record is found by the URL given here, whatever redirect the job followed. A record that
// cannot be read is left alone and the tool ends with status 1. "<target>.qvlock" keeps a second
// copy off the same target (status 1 at once).

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <utility>

#include "JobFile.h"
#include "TargetLock.h"
#include "engine/DownloadLogText.h"
#include "engine/DownloadSlot.h"
#include "engine/SpeedLimiter.h"
#include "engine/TargetFile.h"
#include "engine/UrlParts.h"
#include "store/AtomicFile.h"
#include "store/Globals.h"
#include "store/JobTable.h"
#include "store/JobValidators.h"
#include "store/LocalPath.h"
#include "store/NumberRule.h"
#include "store/RateWindow.h"
#include "store/Settings.h"
#include "store/TransferText.h"
#include "store/VbDate.h"

namespace {

int signalPipe[2] = {-1, -1};

void OnSignal(int sig) {
    const char c = static_cast<char>(sig);
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &c, 1);
}

void Usage(FILE* to) {
    std::fputs(
        "Usage: quorvanta-get [--verbose] [--parts N] [--user-agent TEXT] [--proxy HOST:PORT] "
        "[--dir FOLDER] "
        "[--referer URL] [--user NAME] [--password TEXT] [--limit-rate RATE] URL\n"
        "  --parts N          connections, 1 to 10 (default 5)\n"
        "  --user-agent TEXT  User-Agent text (default \"Quorvanta 1.0\")\n"
        "  --proxy HOST:PORT  send the requests through an HTTP proxy\n"
        "  --dir FOLDER       folder for the file (default: the current folder)\n"
        "  --referer URL      the page the link was found on, sent as Referer\n"
        "  --user NAME        log in to the URL's server with this name\n"
        "  --password TEXT    and this password (default: $QUORVANTA_PASSWORD)\n"
        "  --limit-rate RATE  download no faster than RATE bytes a second (500K, 2M)\n"
        "  --connect-timeout SECONDS  a connection not made within this is tried again\n"
        "                     (default: the program's \"Connect timeout\", 30)\n"
        "  --read-timeout SECONDS     a connection that receives nothing for this long is tried\n"
        "                     again (default: the program's \"Receive timeout\", 60)\n"
        "  --retries N        new attempts per connection before it is given up (default 5)\n"
        "  --retry-delay SECONDS      wait before each new attempt (default 5)\n"
        "  --verbose          print the job's log lines on a terminal too\n"
        "  --timeout SECONDS  give up (resumably) when no data at all arrives for so long\n"
        "                     (default 0: off; the timeouts above end a stalled download)\n",
        to);
}

// "500K", "2M", "1000": bytes a second (K and M are 1024 and 1024 * 1024); 0 when not a rate.
qint64 RateOf(const QString& text) {
    QString t = text.trimmed();
    qint64 unit = 1;
    if (t.endsWith(QLatin1Char('K'), Qt::CaseInsensitive)) unit = 1024;
    if (t.endsWith(QLatin1Char('M'), Qt::CaseInsensitive)) unit = 1024 * 1024;
    if (unit > 1) t.chop(1);
    bool ok = false;
    const double value = t.toDouble(&ok);
    if (!ok || value <= 0 || value * unit > 1e12) return 0;
    return static_cast<qint64>(value * unit);
}

QString FinalName(const QString& localFile) {
    return localFile.endsWith(QLatin1String("!qv")) ? localFile.chopped(3) : localFile;
}

QString RecordPathOf(const QString& name) {
    return name + QStringLiteral(".qvjob");
}

// Removes what a save cut short by a kill leaves beside a record: "<name>.qvjob.XXXXXX".
void RemoveSaveLeftovers(const QString& recordFile) {
    const QFileInfo info(recordFile);
    const QString prefix = info.fileName() + QLatin1Char('.');
    const QDir dir = info.absoluteDir();
    for (const QString& entry : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (entry.size() == prefix.size() + 6 && entry.startsWith(prefix))
            QFile::remove(dir.absoluteFilePath(entry));
}

// The stored job of this command-line URL among the names the job may have got: a.swf, a0.swf,
// a01.swf ... Returns its record file, "" when there is none. A record that cannot be read, met
// on the way, is named in badFile/badWhy (it may be this URL's).
QString FindRecord(const QString& target, const QString& url, JobFile& found, QString& badFile,
                   QString& badWhy) {
    QString name = target;
    for (int counter = 0; counter <= 32767; ++counter) {
        const QString recordFile = RecordPathOf(name);
        RemoveSaveLeftovers(recordFile);
        const bool any = QFile::exists(name) || QFile::exists(name + QStringLiteral("!qv")) ||
                         QFile::exists(recordFile);
        if (!any) break;
        JobFile file;
        QString why;
        switch (file.Read(recordFile, &why)) {
            case JobFile::ReadResult::Ok:
                if (file.CommandUrl == url) {
                    found = file;
                    return recordFile;
                }
                break;
            case JobFile::ReadResult::Bad:
                if (badFile.isEmpty()) {
                    badFile = recordFile;
                    badWhy = why;
                }
                break;
            case JobFile::ReadResult::Missing:
                break;
        }
        name = clsDownLoadJob::GetFileBase(name) + QString::number(counter) +
               clsDownLoadJob::GetFileExt(name);
    }
    return QString();
}

// Makes the bytes the engine wrote to the job's file durable before a record that counts them.
// Through a descriptor of our own: the record's FileNo may be one of an earlier process.
bool SyncFile(const QString& path, QString& error) {
    const int f = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (f >= 0) {
        const int rc = ::fdatasync(f);
        const int e = errno;
        ::close(f);
        if (rc == 0) return true;
        errno = e;
    }
    error = QStringLiteral("cannot flush %1 to disk: %2")
                .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    return false;
}

class GetRun : public QObject {
public:
    // Bytes a second for the whole download; 0 for no limit.
    void LimitRate(qint64 bytesPerSecond) { limiter.SetRate(bytesPerSecond); }

    GetRun(const QString& url, const QString& recordPath, bool tty, bool verbose,
           int timeoutSeconds)
        : url(url),
          tty(tty),
          logLines(verbose || !tty),
          slot(1),
          timeout(timeoutSeconds),
          recordPath(recordPath) {
        slot.SetLimiter(&limiter);
        connect(&slot, &DownloadSlot::LogLine, this,
                [this](int, int part, const QString& text, int) { PrintLine(part, text); });
        connect(&slot, &DownloadSlot::Report, this,
                [this](int, int, ReportKind kind, const QString&) { OnReport(kind); });
        // The engine is about to create the file under this name: the record goes first, so
        // that a kill in between leaves no file that no record speaks for.
        connect(&slot, &DownloadSlot::FileAboutToBeMade, this,
                [this](int, int, const QString& name) {
                    WriteJobFile(Jobs[1], RecordPathOf(FinalName(name)), name);
                });
        connect(&slot, &DownloadSlot::Completed, this, [this](int, int) { OnCompleted(); });
        // On a terminal the progress line tells what the tool waits for.
        connect(&slot, &DownloadSlot::RetryWaiting, this,
                [this](int, int, const QString& reason, int seconds, int attempt, int allowed) {
                    if (!this->tty || this->logLines) return;
                    ShowProgress(QStringLiteral("%1; trying again in %2 s (%3 of %4)")
                                     .arg(reason)
                                     .arg(seconds)
                                     .arg(attempt)
                                     .arg(allowed));
                });
        // A large file being laid out: no data comes meanwhile, and the terminal says why.
        connect(&slot, &DownloadSlot::LayingOutFile, this,
                [this](int, int, const QString&, qint64 done, qint64 size, bool ended) {
                    ArmStall();
                    if (!this->tty || this->logLines || ended || size <= 0) return;
                    ShowProgress(QStringLiteral("Creating the file: %1%").arg(done * 100 / size));
                });
        connect(&slot, &DownloadSlot::RunEnded, this,
                [this](int, int, const QString& reason) { OnRunEnded(reason); });
        saveTimer.setInterval(2000);
        connect(&saveTimer, &QTimer::timeout, this, [this] { SaveRecord(); });
        stallTimer.setSingleShot(true);
        connect(&stallTimer, &QTimer::timeout, this,
                [this] { Stop(1, QStringLiteral("No data for %1 seconds").arg(timeout)); });
    }

    void Begin() {
        if (finished) return;  // stopped by a signal before it began
        clock.start();
        saveTimer.start();
        ArmStall();
        slot.BindAndStart(1);
        // A resumed job counts from what it has once its run has looked at its ranges.
        rate.Add(clock.elapsed(), Jobs[1].Received);
    }

    void Stop(int code, const QString& message) {
        if (finished) return;
        slot.Pause();
        ClearProgress();
        SaveRecord();
        Finish(code, message);
    }

private:
    void ArmStall() {
        if (timeout > 0) stallTimer.start(timeout * 1000);
    }

    void PrintLine(int part, const QString& text) {
        if (!logLines) return;
        ClearProgress();
        std::printf("[%d] %s\n", part, text.toLocal8Bit().constData());
        std::fflush(stdout);
    }

    void ClearProgress() {
        if (progressShown) {
            std::fputs("\r\033[K", stdout);
            progressShown = false;
        }
    }

    void OnReport(ReportKind kind) {
        ArmStall();
        const JobRecord& r = Jobs[1];
        // Saved once the file is open, and whenever the ranges are laid out anew: a record
        // without the ranges of this run would make a resume fetch the rest on one connection.
        if (r.FileOpen != 0 && (!recordWritten || Layout(r) != savedLayout)) {
            recordWritten = true;
            SaveRecord();
        }
        if (!tty || kind != ReportKind::DataArrival) return;
        const qint64 ms = clock.elapsed();
        rate.Add(ms, r.Received);
        if (ms - lastProgress < 200) return;
        lastProgress = ms;
        ShowProgress(TransferText::ProgressLine(r.Received, r.FileSize, rate.Rate()));
    }

    // The one progress line of a terminal, written over.
    void ShowProgress(const QString& line) {
        std::printf("\r\033[K%s", line.toLocal8Bit().constData());
        std::fflush(stdout);
        progressShown = true;
    }

    void SaveRecord() {
        const JobRecord& r = Jobs[1];
        if (r.State == StateComplete || r.LocalFile.isEmpty()) return;
        if (r.FileOpen == 0 && r.IsNew != 0) {
            // No file yet, nothing to resume. A record written before the file was to be made
            // stays only while that file exists (the next run removes both).
            if (!pendingFile.isEmpty() && !QFile::exists(pendingFile)) {
                QFile::remove(recordPath);
                recordPath.clear();
            }
            return;
        }
        WriteJobFile(r, RecordPathOf(FinalName(r.LocalFile)), QString());
    }

    using RangeLayout = std::array<std::pair<int32_t, int32_t>, kMaxParts + 1>;
    static RangeLayout Layout(const JobRecord& r) {
        RangeLayout layout{};
        for (int k = 1; k <= kMaxParts; ++k)
            layout[k] = {r.Segments[k].StartPos, r.Segments[k].EndPos};
        return layout;
    }

    // pending: the file the job is about to create (a record before the job has a file).
    void WriteJobFile(const JobRecord& r, const QString& path, const QString& pending) {
        JobFile file;
        file.Record = r;
        file.CommandUrl = url;
        file.Validator = JobValidators::Get(r.LocalFile);
        file.PendingFile = pending;
        const QByteArray bytes = file.ToBytes();
        if (path == recordPath && bytes == savedBytes) return;
        QString error;
        if (pending.isEmpty() && !SyncFile(r.LocalFile, error)) {
            SaveFailed(error);
            return;
        }
        if (!AtomicFile::Write(path, bytes, &error)) {
            SaveFailed(error);
            return;
        }
        saveFailing = false;
        savedBytes = bytes;
        savedLayout = Layout(r);
        if (!recordPath.isEmpty() && recordPath != path) QFile::remove(recordPath);
        recordPath = path;
        pendingFile = pending;
    }

    // Said once until a save succeeds again, not at every attempt.
    void SaveFailed(const QString& error) {
        if (saveFailing) return;
        saveFailing = true;
        ClearProgress();
        std::fprintf(stderr,
                     "quorvanta-get: cannot save the job record: %s (the last record saved is "
                     "kept; a resume fetches the bytes since then again)\n",
                     error.toLocal8Bit().constData());
        std::fflush(stderr);
    }

    void OnCompleted() {
        const JobRecord& r = Jobs[1];
        QFile::remove(FinalName(r.LocalFile) + QStringLiteral(".qvjob"));
        if (!recordPath.isEmpty()) QFile::remove(recordPath);
        ClearProgress();
        std::printf("Job complete.%s\n%s\n", r.Url.toLocal8Bit().constData(),
                    r.LocalFile.toLocal8Bit().constData());
        Finish(0, QString());
    }

    void OnRunEnded(const QString& reason) {
        ClearProgress();
        SaveRecord();
        Finish(1, reason);
    }

    void Finish(int code, const QString& message) {
        if (finished) return;
        finished = true;
        saveTimer.stop();
        stallTimer.stop();
        std::fflush(stdout);
        if (!message.isEmpty())
            std::fprintf(stderr, "quorvanta-get: %s\n", message.toLocal8Bit().constData());
        QCoreApplication::exit(code);
    }

    QString url;
    bool tty;
    bool logLines;         // the job's log lines are printed
    SpeedLimiter limiter;  // before the slot, whose connections read through it to their end
    DownloadSlot slot;
    RateWindow rate;  // the speed of the last seconds
    int timeout;
    QTimer saveTimer;
    QTimer stallTimer;
    QElapsedTimer clock;
    // The first line comes after half a second: a speed measured over the first milliseconds
    // (the bytes already on their way) would say far too much.
    qint64 lastProgress = 300;
    bool progressShown = false;
    bool recordWritten = false;
    RangeLayout savedLayout{};
    QByteArray savedBytes;
    QString recordPath;   // where the record was written last
    QString pendingFile;  // the file named by that record before the job had one
    bool saveFailing = false;
    bool finished = false;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // From the start: a signal that comes before the run has begun pauses it as it begins.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return 1;
    struct sigaction sa = {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    QStringList args = app.arguments();
    args.removeFirst();

    const SettingsRecord defaults;
    int parts = defaults.Parts;
    QString userAgent = defaults.Useragent;
    QString proxy;
    QString referer;
    QString user;
    QString password;
    bool passwordGiven = false;
    QString dir = QDir::currentPath();
    int timeout = 0;
    qint64 limitRate = 0;
    // Connect timeout, read timeout, retries, retry delay: -1 keeps the settings file's value.
    int connectTimeout = -1, readTimeout = -1, retries = -1, retryDelay = -1;
    struct NumberOption {
        const char* name;
        int* value;
        int max;
    };
    const NumberOption numberOptions[] = {{"--connect-timeout", &connectTimeout, 32767},
                                          {"--read-timeout", &readTimeout, 32767},
                                          {"--retries", &retries, 100},
                                          {"--retry-delay", &retryDelay, 32767}};
    QString url;
    bool verbose = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            Usage(stdout);
            return 0;
        } else if (a == QLatin1String("--verbose")) {
            verbose = true;
        } else if (a == QLatin1String("--parts") && hasValue) {
            bool ok = false;
            parts = args[++i].toInt(&ok);
            if (!ok || parts < 1 || parts > kMaxParts) {
                std::fputs("quorvanta-get: --parts takes a number from 1 to 10\n", stderr);
                return 2;
            }
        } else if (a == QLatin1String("--user-agent") && hasValue) {
            userAgent = args[++i];
        } else if (a == QLatin1String("--proxy") && hasValue) {
            proxy = args[++i];
        } else if (a == QLatin1String("--referer") && hasValue) {
            referer = args[++i];
        } else if (a == QLatin1String("--user") && hasValue) {
            user = args[++i];
        } else if (a == QLatin1String("--password") && hasValue) {
            password = args[++i];
            passwordGiven = true;
        } else if (a == QLatin1String("--limit-rate") && hasValue) {
            limitRate = RateOf(args[++i]);
            if (limitRate <= 0) {
                std::fputs("quorvanta-get: --limit-rate takes bytes a second, such as 500K or 2M\n",
                           stderr);
                return 2;
            }
        } else if (a == QLatin1String("--dir") && hasValue) {
            dir = args[++i];
        } else if (a == QLatin1String("--timeout") && hasValue) {
            bool ok = false;
            timeout = args[++i].toInt(&ok);
            if (!ok || timeout < 0) {
                std::fputs("quorvanta-get: --timeout takes a number of seconds\n", stderr);
                return 2;
            }
        } else if (const auto* option = std::find_if(
                       std::begin(numberOptions), std::end(numberOptions),
                       [&a](const NumberOption& o) { return a == QLatin1String(o.name); });
                   option != std::end(numberOptions) && hasValue) {
            bool ok = false;
            *option->value = args[++i].toInt(&ok);
            if (!ok || *option->value < 0 || *option->value > option->max) {
                std::fprintf(stderr, "quorvanta-get: %s takes a number from 0 to %d\n",
                             option->name, option->max);
                return 2;
            }
        } else if (a.startsWith(QLatin1String("--")) || !url.isEmpty()) {
            Usage(stderr);
            return 2;
        } else {
            url = a;
        }
    }
    if (url.isEmpty()) {
        Usage(stderr);
        return 2;
    }

    InitGlobals();
    if (QFile::exists(IniFile)) LoadSettingsFromFile(IniFile);
    if (connectTimeout >= 0) Settings.Ctimeout = static_cast<int16_t>(connectTimeout);
    if (readTimeout >= 0) Settings.Rtimeout = static_cast<int16_t>(readTimeout);
    if (retries >= 0) Settings.Retries = static_cast<int16_t>(retries);
    if (retryDelay >= 0) Settings.Redelay = static_cast<int16_t>(retryDelay);

    // A login written into the URL goes with the job, never in its address, its record or a line
    // printed; the options name it otherwise.
    const UrlParts::Login login = UrlParts::TakeLogin(url.trimmed());
    url = login.Url;
    if (!passwordGiven && qEnvironmentVariableIsSet("QUORVANTA_PASSWORD"))
        password = qEnvironmentVariable("QUORVANTA_PASSWORD");
    if (user.isEmpty() && login.Found) {
        user = login.User;
        if (!passwordGiven) password = login.Password;
    }
    JobRecord record;
    record.Url = url.trimmed();
    record.UserAgent = userAgent;
    record.Referer = referer;
    record.UseLogin = VbBool(!user.isEmpty() || !password.isEmpty());
    record.UserName = user;
    record.Password = password;
    if (!proxy.isEmpty()) {
        const qsizetype colon = proxy.lastIndexOf(QLatin1Char(':'));
        const int port = colon > 0 ? proxy.mid(colon + 1).toInt() : 0;
        if (colon <= 0 || port < 1 || port > 65535) {
            std::fputs("quorvanta-get: --proxy takes HOST:PORT\n", stderr);
            return 2;
        }
        record.UseProxy = VbTrue;
        record.ProxyHost = proxy.left(colon);
        record.ProxyPort = static_cast<uint16_t>(port);
    }
    // The name never keeps the query or the fragment (a "?" in a name breaks in shells and on
    // other file systems).
    QString fileName = LocalPath::NameFromAddress(record.Url.trimmed());
    if (fileName.isEmpty()) fileName = QStringLiteral("index.html");
    if (!QDir().mkpath(dir)) {
        std::fprintf(stderr, "quorvanta-get: cannot create the folder %s\n",
                     dir.toLocal8Bit().constData());
        return 1;
    }
    // Fitted now: the lock and the record go beside it with their suffixes.
    const QString target = TargetFile::FitName(QDir(dir).absoluteFilePath(fileName), 0);
    if (target.isEmpty()) {
        std::fprintf(stderr,
                     "quorvanta-get: the file name is too long and cannot be shortened: %s\n",
                     fileName.toLocal8Bit().constData());
        return 1;
    }
    fileName = QFileInfo(target).fileName();

    // One copy per target: a second one would take the first one's job over.
    TargetLock lock;
    switch (lock.Acquire(target)) {
        case TargetLock::Result::Locked:
            break;
        case TargetLock::Result::Busy:
            std::fprintf(stderr,
                         "quorvanta-get: %s is being downloaded by another quorvanta-get "
                         "(pid %lld)\n",
                         target.toLocal8Bit().constData(), static_cast<long long>(lock.OwnerPid()));
            return 1;
        case TargetLock::Result::Failed:
            std::fprintf(stderr, "quorvanta-get: %s\n", lock.Error().toLocal8Bit().constData());
            return 1;
    }

    JobFile stored;
    QString badFile;
    QString badWhy;
    QString recordFile = FindRecord(target, record.Url, stored, badFile, badWhy);
    if (recordFile.isEmpty() && !badFile.isEmpty()) {
        // It may be this URL's job: starting afresh would leave its partial file behind for good
        // and, on the next save, put a new record where that one is.
        std::fprintf(stderr,
                     "quorvanta-get: the job record %s cannot be read (%s). It is left as it is; "
                     "move it away (and the partial file it belongs to) to download again.\n",
                     badFile.toLocal8Bit().constData(), badWhy.toLocal8Bit().constData());
        return 1;
    }
    bool resumed = false;
    if (!recordFile.isEmpty()) {
        const JobRecord& s = stored.Record;
        if (s.IsNew != 0 && s.FileOpen == 0) {
            // Written just before the job made its file: that file, when there, holds nothing
            // the record can resume. Only a name beside the record is taken for it.
            const QString base = recordFile.chopped(6);
            if (stored.PendingFile == base || stored.PendingFile == base + QStringLiteral("!qv"))
                QFile::remove(stored.PendingFile);
            QFile::remove(recordFile);
            recordFile.clear();
        } else if (QFile::exists(s.LocalFile) ||
                   !TargetFile::FinishedAs(s.LocalFile, s.FileSize).isEmpty()) {
            // (A file finished under its final name just before a kill goes on there too.)
            JobRecord resume = s;
            resume.UserAgent = record.UserAgent;
            resume.UseProxy = record.UseProxy;
            resume.ProxyHost = record.ProxyHost;
            resume.ProxyPort = record.ProxyPort;
            resume.Referer = record.Referer;
            // The login given now, for the URL's own server only (a redirect may have taken
            // the job elsewhere).
            if (UrlParts::SameOrigin(resume.Url, record.Url)) {
                resume.UseLogin = record.UseLogin;
                resume.UserName = record.UserName;
                resume.Password = record.Password;
            }
            record = resume;
            JobValidators::Set(record.LocalFile, stored.Validator);
            resumed = true;
            std::printf("Resuming %s (%d of %d bytes)\n",
                        record.LocalFile.toLocal8Bit().constData(), record.Received,
                        record.FileSize);
        } else {
            std::printf("The partial file %s is gone; starting again.\n",
                        s.LocalFile.toLocal8Bit().constData());
            QFile::remove(recordFile);
            recordFile.clear();
        }
    }
    if (!resumed) {
        record.ClassKey = QStringLiteral("Downloaded");
        record.State = StateWaiting;
        record.IsNew = VbTrue;
        record.FileOpen = VbFalse;
        record.Parts = static_cast<int16_t>(parts);
        record.LocalFile = target;
        record.FileName = fileName;
        record.CreateTime = VbDate::Now();
    }
    ClearJobs();
    AddJob(record);

    GetRun run(url.trimmed(), recordFile, ::isatty(STDOUT_FILENO) != 0, verbose, timeout);
    run.LimitRate(limitRate);
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &run, [&run] {
        char c = 0;
        if (::read(signalPipe[0], &c, 1) != 1) return;
        const int code = 128 + c;
        run.Stop(code, QStringLiteral("Paused; run the same command again to resume."));
    });
    QTimer::singleShot(0, &run, [&run] { run.Begin(); });
    return app.exec();
}
