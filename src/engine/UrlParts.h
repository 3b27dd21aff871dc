#pragma once
// Splits an http:// or https:// address into what a connection and its request need.
//
//   UrlParts u;
//   if (u.Split(url, UrlParts::EngineRules())) connect to u.Host, u.Port; ask for u.Target(proxy)
//
// The download engine and the page analyser have always read addresses a little differently;
// Rules holds the differences:
// - blanks around the address: the engine ignores them (TrimBlanks), pages keep them;
// - scheme letters: the engine takes "HTTP://" in any case (AnyCaseScheme), pages only
//   "http://" and "https://" in lower case;
// - an address without a path ("http://host"): the engine refuses it (PathRequired), pages
//   read it as "http://host/";
// - the host name: the engine refuses one with blanks or control characters (PlainHost).
// Common to both: a fragment ("#...") is dropped; a login ("user:pass@") before the host is no
// part of it (TakeLogin takes it out); the host ends at the first "/" after the scheme, a ":" in it
// starts the port, which must be 1 to 65535 in ASCII digits; the default port is 80, or 443 for
// https. A plain-HTTP request through a proxy asks for the absolute address with "host:port" as
// written.

#include <QString>
#include <cstdint>

class UrlParts {
public:
    struct Rules {
        bool TrimBlanks = false;
        bool AnyCaseScheme = false;
        bool PathRequired = false;
        bool PlainHost = false;
    };
    static Rules EngineRules() { return {true, true, true, true}; }
    static Rules PageRules() { return {false, false, false, false}; }

    // A login written into an http(s) address ("http://user:pass@host/..."): the address without
    // it, and the user name and password percent-decoded. Found is false (and Url the address as
    // given) when there is none.
    struct Login {
        QString Url;
        QString User;
        QString Password;
        bool Found = false;
    };
    static Login TakeLogin(const QString& url);

    // Where a login may go: the same scheme, host (any case) and port as the address it was given
    // for. An address that cannot be fetched is no such place.
    static bool SameOrigin(const QString& a, const QString& b);
    // The same scheme, host (any letter case) and port as other.
    bool SameServerAs(const UrlParts& other) const;
    // Whether the address of the page a link was found on may go as the Referer of a request for
    // url: never from a secure page to a plain address.
    static bool RefererMayGo(const QString& referer, const QString& url);
    // The Host line's text: the host, with ":port" when the port is not the scheme's default.
    static QString HostField(const QString& host, uint16_t port, bool secure);

    // Fills the parts; false (parts unchanged) when the address cannot be fetched.
    bool Split(const QString& url, const Rules& rules);

    // The target of the request: Path, or through a proxy for plain HTTP the absolute address
    // (a secure address goes through the proxy as a tunnel and keeps the plain path).
    QString Target(bool viaProxy) const;

    bool Secure = false;
    QString Scheme;     // "http" or "https"
    QString Host;       // without the port
    QString Authority;  // host, or "host:port" when the address names a port
    uint16_t Port = 80;
    QString Path;      // from the first "/" after the host, query included
    QString FileName;  // after the last "/" of the address (query included)
    QString Dir;       // the path without its query up to and including its last "/"
};
