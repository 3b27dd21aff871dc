#include "newjob/NewJobBuilder.h"

#include <algorithm>

#include "engine/UrlParts.h"
#include "newjob/UrlFileName.h"
#include "store/NumberRule.h"
#include "store/ProxyList.h"
#include "store/VbDate.h"

namespace {

int32_t StateFor(const SaveOptions& options) {
    return options.Manual ? StatePaused : StateWaiting;
}

// Fields every job made from the save options shares.
void ApplyOptions(JobRecord& job, const SaveOptions& options) {
    job.ClassKey = options.ClassKey;
    job.State = StateFor(options);
    job.IsNew = VbTrue;
    job.FileOpen = VbFalse;
    job.Parts = PartsFromText(options.PartsText);
    ProxyFromEntry(options.ProxyIndex, options.ProxyText, job.UseProxy, job.ProxyHost,
                   job.ProxyPort);
    job.UseLogin = VbBool(options.UseLogin);
    job.UserName = options.UserName;
    job.Password = options.Password;
    job.UserAgent = options.UserAgent;
}

// A login written into the address ("http://user:pass@host/...") is the job's login, and the
// address is kept without it.
QString TakeUrlLogin(const QString& url, int16_t& useLogin, QString& user, QString& password) {
    const UrlParts::Login login = UrlParts::TakeLogin(url);
    if (login.Found) {
        useLogin = VbTrue;
        user = login.User;
        password = login.Password;
    }
    return login.Url;
}

}  // namespace

int16_t PartsFromText(const QString& text) {
    return static_cast<int16_t>(std::clamp<int>(NumberRule::ValInt16(text), 1, kMaxParts));
}

void ProxyFromEntry(int index, const QString& entry, int16_t& useProxy, QString& host,
                    uint16_t& port) {
    useProxy = VbBool(ParseProxyEntry(index, entry, &host, &port));
}

JobRecord BuildNewJob(const SaveOptions& options, const QString& url, const QString& referer,
                      const QString& comment, const QString& fileName) {
    JobRecord job;
    ApplyOptions(job, options);
    job.Referer = referer;
    job.Comment = comment;
    job.LocalFile = options.Folder + fileName;
    job.FileName = fileName;
    job.Url = TakeUrlLogin(url, job.UseLogin, job.UserName, job.Password);
    job.CreateTime = VbDate::Now();
    return job;
}

SearchRecord BuildNewSearch(const SaveOptions& options, const QString& url, int depth) {
    SearchRecord search;
    search.SearchState = StateFor(options);
    search.Depth = depth;
    ProxyFromEntry(options.ProxyIndex, options.ProxyText, search.UseProxy, search.ProxyHost,
                   search.ProxyPort);
    search.UseLogin = VbBool(options.UseLogin);
    search.UserName = options.UserName;
    search.Password = options.Password;
    search.PageUrl = TakeUrlLogin(url, search.UseLogin, search.UserName, search.Password);
    search.StartUrl = search.PageUrl;

    JobRecord& job = search.JobTemplate;
    ApplyOptions(job, options);
    job.LocalFile = options.Folder;
    job.CreateTime = VbDate::Now();
    return search;
}

JobRecord BuildBatchJob(const SaveOptions& options, const QString& url) {
    JobRecord job;
    ApplyOptions(job, options);
    job.Url = TakeUrlLogin(url, job.UseLogin, job.UserName, job.Password);
    job.FileName = FileNameFromUrl(job.Url);
    job.LocalFile = options.Folder + job.FileName;
    // Stamped like every other new job, so finished batch files show in the history views.
    job.CreateTime = VbDate::Now();
    return job;
}
