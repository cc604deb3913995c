/*
 * Pushes the branch main of a history repository to a remote, given by name, URL or path, and
 * reports the outcome as a PushResult. pushMain opens the repository, settles the URL and the
 * target branch, connects, compares the server's branch with main and uploads only when main
 * follows it. libgit2 calls back during the connection and the upload; the callbacks check the
 * server's key or certificate, give logins and note the server's answer. They share one Session,
 * through which their findings and refusals reach pushMain.
 */
#include "history/Push.h"

#include <git2.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

#include "history/Git.h"
#include "history/GitCredential.h"
#include "history/KnownHosts.h"
#include "history/UserHome.h"

namespace qx84r::history {

using git::gitError;
using git::Library;

namespace {

namespace fs = std::filesystem;

struct RepoFree {
    void operator()(git_repository* p) const { git_repository_free(p); }
};
struct RemoteFree {
    void operator()(git_remote* p) const { git_remote_free(p); }
};

std::string shortId(const std::string& id) {
    return id.substr(0, 7);
}

// A file that is missing or cannot be read gives nullopt, and checkCertificate then goes on
// without it; with no file at all the host counts as unknown and is refused.
std::optional<std::string> readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return text;
}

// The port of an ssh URL: ssh://[user@]host[:port]/path (22 unless given);
// scp-like user@host:path is always 22.
int sshPort(const std::string& url) {
    const std::size_t scheme = url.find("://");
    if (scheme == std::string::npos) return 22;
    std::string authority = url.substr(scheme + 3);
    authority = authority.substr(0, authority.find('/'));
    if (const std::size_t at = authority.rfind('@'); at != std::string::npos)
        authority = authority.substr(at + 1);
    std::size_t colon = std::string::npos;
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close != std::string::npos && close + 1 < authority.size() &&
            authority[close + 1] == ':')
            colon = close + 1;
    } else {
        colon = authority.rfind(':');
    }
    if (colon == std::string::npos) return 22;
    // atoi stops at the first non-digit and gives 0 for an empty port, which falls back to 22.
    const int port = std::atoi(authority.c_str() + colon + 1);
    return port > 0 ? port : 22;
}

// A URL as it may be shown: a password in it left out.
std::string shownUrl(const std::string& url) {
    const std::size_t scheme = url.find("://");
    if (scheme == std::string::npos) return url;
    const std::size_t start = scheme + 3;
    const std::size_t end = std::min(url.find('/', start), url.size());
    const std::size_t at = url.rfind('@', end);
    if (at == std::string::npos || at < start) return url;
    const std::size_t colon = url.find(':', start);
    if (colon == std::string::npos || colon > at) return url;
    return url.substr(0, colon) + url.substr(at);
}

bool isSshUrl(const std::string& url) {
    for (const char* scheme : {"ssh://", "ssh+git://", "git+ssh://"})
        if (url.rfind(scheme, 0) == 0) return true;
    // scp-like: user@host:path, with no scheme and the colon before any slash.
    const std::size_t colon = url.find(':');
    // `colon > 1` keeps a one-letter prefix such as "C:" from passing for a host. Without a slash
    // find gives npos, which is larger than the colon's position, so "git@host:repo" counts as
    // ssh.
    return url.find("://") == std::string::npos && colon != std::string::npos && colon > 1 &&
           url.find('/') > colon;
}

// The names have to be spelled as in the type field of known_hosts, since checkHostKey compares
// the two as text. An empty name makes checkCertificate refuse the key.
const char* keyTypeName(git_cert_ssh_raw_type_t type) {
    switch (type) {
        case GIT_CERT_SSH_RAW_TYPE_RSA:
            return "ssh-rsa";
        case GIT_CERT_SSH_RAW_TYPE_DSS:
            return "ssh-dss";
        case GIT_CERT_SSH_RAW_TYPE_KEY_ECDSA_256:
            return "ecdsa-sha2-nistp256";
        case GIT_CERT_SSH_RAW_TYPE_KEY_ECDSA_384:
            return "ecdsa-sha2-nistp384";
        case GIT_CERT_SSH_RAW_TYPE_KEY_ECDSA_521:
            return "ecdsa-sha2-nistp521";
        case GIT_CERT_SSH_RAW_TYPE_KEY_ED25519:
            return "ssh-ed25519";
        default:
            return "";
    }
}

// What the callbacks learn during one push.
struct Session {
    std::string url;
    int port = 22;
    // Set by a callback that refused: told in place of libgit2's message.
    std::string refusal;
    // ssh logins tried, in order: "agent" or a key file.
    std::vector<std::string> logins;
    // Moves on with each request for an ssh key, because libgit2 asks again when the server turned
    // a login down.
    std::size_t nextLogin = 0;
    bool loginsMade = false;
    // Kept after it was handed to libgit2, so that the helpers can be told whether the server took
    // it.
    std::optional<GitCredential> httpCredential;
    bool httpAsked = false;
    // The folder whose git configuration the credential helpers are read with.
    std::string dir;
    // https: the server's certificate was not trusted; the CA file in use
    // when the user named one ("FILE, from GIT_SSL_CAINFO").
    bool certificateRefused = false;
    std::string certificateHost;
    std::string caFile;
    // The server's answer for the branch pushed, and the commit the push
    // offered it.
    std::string ref;
    std::string offered;
    // Needed beside `status`, which is empty both when the server accepted the branch and when it
    // said nothing about it.
    bool reported = false;
    std::string status;  // "" when the server updated the branch
};

// The reason goes both into the session, where pushMain looks first, and into libgit2's own error.
// The negative return makes libgit2 give up the connection.
int refuse(Session& s, const std::string& why) {
    s.refusal = why;
    git_error_set_str(GIT_ERROR_SSH, why.c_str());
    return GIT_ECERTIFICATE;
}

// Runs while connecting, before any login is given. For ssh, 0 is returned only when a known_hosts
// line holds exactly this key for this host; the other paths end in refuse().
int checkCertificate(git_cert* cert, int valid, const char* host, void* payload) {
    Session& s = *static_cast<Session*>(payload);
    // https: libgit2's own check of the certificate chain and the host name
    // stands; its reason is told (see certificateReason).
    if (cert->cert_type != GIT_CERT_HOSTKEY_LIBSSH2) {
        if (valid) return 0;
        s.certificateRefused = true;
        s.certificateHost = host != nullptr ? host : "";
        // GIT_PASSTHROUGH leaves libgit2's own verdict in force, here that the certificate is not
        // valid, so the connection fails with libgit2's reason.
        return GIT_PASSTHROUGH;
    }
    const auto* key = reinterpret_cast<const git_cert_hostkey*>(cert);
    const std::string hostName = knownHostName(host != nullptr ? host : "", s.port);
    // The comparison needs the raw key bytes; a hash alone could not be held against the base64
    // field.
    if ((key->type & GIT_CERT_SSH_RAW) == 0 || key->hostkey == nullptr)
        return refuse(s, "the server " + hostName + " gave no host key to check");
    const std::string type = keyTypeName(key->raw_type);
    if (type.empty())
        return refuse(s, "the server " + hostName +
                             " gave a host key of a type this program "
                             "does not check");
    // The fingerprint serves the messages only, in the form ssh itself shows, so that a user can
    // compare the two; the decision rests on the raw key.
    std::string fingerprint = type;
    if ((key->type & GIT_CERT_SSH_SHA256) != 0)
        fingerprint +=
            " SHA256:" +
            encodeBase64(std::string_view(reinterpret_cast<const char*>(key->hash_sha256), 32),
                         false);
    const std::string userFile = homeDir() + "/.ssh/known_hosts";
    std::vector<std::pair<std::string, std::string>> files;
    // The user's file comes first, so it is the one named when both files hold a deciding line of
    // the same kind.
    for (const std::string& path : {userFile, std::string("/etc/ssh/ssh_known_hosts")})
        if (auto text = readText(path)) files.emplace_back(path, std::move(*text));
    const HostKeyVerdict verdict =
        checkHostKey(files, hostName, type, std::string_view(key->hostkey, key->hostkey_len));
    const std::string portOption = s.port == 22 ? "" : "-p " + std::to_string(s.port) + " ";
    const std::string bare = host != nullptr ? host : "";
    switch (verdict.kind) {
        case HostKeyVerdict::Kind::Known:
            return 0;
        case HostKeyVerdict::Kind::Unknown:
            return refuse(s, "the host key of " + hostName + " (" + fingerprint + ") is not in " +
                                 userFile +
                                 ", so the server is not known; once the key is confirmed as "
                                 "the server's, add it (ssh " +
                                 portOption + bare + " asks, as the user of the backups)");
        case HostKeyVerdict::Kind::Changed:
            return refuse(s, "the host key of " + hostName + " (" + fingerprint +
                                 ") is not the one " + verdict.file + " holds for it (line " +
                                 std::to_string(verdict.line) +
                                 "): the server was replaced, or another machine is in "
                                 "between; once the new key is confirmed, remove the old one "
                                 "(ssh-keygen -R '" +
                                 hostName + "') and add it");
        case HostKeyVerdict::Kind::OtherType: {
            std::string types;
            for (const std::string& t : verdict.knownTypes)
                types += (types.empty() ? "" : ", ") + t;
            return refuse(s, "the server " + hostName + " showed its " + type + " key (" +
                                 fingerprint + "), and the known hosts hold only " + types +
                                 " for it; once the " + type + " key is confirmed, add it");
        }
        case HostKeyVerdict::Kind::Revoked:
            return refuse(s, "the host key of " + hostName + " (" + fingerprint +
                                 ") is marked @revoked in " + verdict.file + " (line " +
                                 std::to_string(verdict.line) + ")");
    }
    // The switch has no default, so a compiler can warn of a new kind without a case; a value that
    // matches none ends here and is refused.
    return refuse(s, "the host key of " + hostName + " could not be checked");
}

std::string describeLogins(const std::vector<std::string>& logins) {
    std::string text;
    for (const std::string& l : logins) text += (text.empty() ? "" : ", ") + l;
    return text.empty() ? "no agent (SSH_AUTH_SOCK) and no key in ~/.ssh" : text;
}

// libgit2 calls this again after each login the server turned down, so the session has to remember
// what was tried. Returning GIT_EAUTH with `refusal` set ends the attempts; without that end a
// server could be offered the same login forever.
int giveCredential(git_credential** out, const char* url, const char* userFromUrl,
                   unsigned int allowed, void* payload) {
    Session& s = *static_cast<Session*>(payload);
    const std::string user =
        userFromUrl != nullptr && *userFromUrl != '\0' ? userFromUrl : currentUser();
    if ((allowed & GIT_CREDENTIAL_SSH_KEY) != 0) {
        // The list is made once per push, so that `nextLogin` keeps pointing into the same order:
        // the agent first, then the key files that exist.
        if (!s.loginsMade) {
            s.loginsMade = true;
            if (const char* sock = std::getenv("SSH_AUTH_SOCK"); sock != nullptr && *sock != '\0')
                s.logins.push_back("the agent");
            for (const char* name : {"id_ed25519", "id_ecdsa", "id_rsa"}) {
                const std::string file = homeDir() + "/.ssh/" + name;
                std::error_code error;
                if (fs::is_regular_file(file, error)) s.logins.push_back(file);
            }
        }
        if (s.nextLogin >= s.logins.size()) {
            s.refusal = "the server took none of the logins tried as " + user + " (" +
                        describeLogins(s.logins) + ")";
            git_error_set_str(GIT_ERROR_SSH, s.refusal.c_str());
            return GIT_EAUTH;
        }
        const std::string& login = s.logins[s.nextLogin++];
        // The list entry doubles as the wording in describeLogins, so this text and the one pushed
        // above have to change together.
        if (login == "the agent") return git_credential_ssh_key_from_agent(out, user.c_str());
        const std::string pub = login + ".pub";
        std::error_code error;
        // A missing .pub file is passed as null instead of a path that would fail to open. No
        // passphrase is given either, so a key file protected by one does not work here; such a
        // key has to come from the agent.
        return git_credential_ssh_key_new(out, user.c_str(),
                                          fs::is_regular_file(pub, error) ? pub.c_str() : nullptr,
                                          login.c_str(), nullptr);
    }
    // Over ssh this comes first when the URL names no user: libgit2 asks for the name alone, then
    // calls again for the key. It uses up none of the logins.
    if ((allowed & GIT_CREDENTIAL_USERNAME) != 0)
        return git_credential_username_new(out, user.c_str());
    if ((allowed & GIT_CREDENTIAL_USERPASS_PLAINTEXT) != 0) {
        // A second request in the same push means the first answer was not accepted. The
        // credential is dropped after the helpers are told, so pushMain cannot approve it later.
        if (s.httpAsked) {
            // The helpers' credential was refused: tell them, and stop.
            if (s.httpCredential) rejectCredential(*s.httpCredential, s.dir);
            s.refusal =
                "the server refused the user name and password of git's credential "
                "helpers";
            s.httpCredential.reset();
            git_error_set_str(GIT_ERROR_HTTP, s.refusal.c_str());
            return GIT_EAUTH;
        }
        s.httpAsked = true;
        auto asked = credentialFor(url != nullptr ? url : s.url);
        // The URL libgit2 passes may be absent or not one credentialFor can use, so the session's
        // own URL is tried next.
        if (!asked) asked = credentialFor(s.url);
        if (!asked) {
            s.refusal = "the URL " + s.url + " is no http(s) URL to ask credentials for";
            git_error_set_str(GIT_ERROR_HTTP, s.refusal.c_str());
            return GIT_EAUTH;
        }
        std::string why;
        s.httpCredential = fillCredential(*asked, why, s.dir);
        if (!s.httpCredential) {
            s.refusal = why;
            git_error_set_str(GIT_ERROR_HTTP, why.c_str());
            return GIT_EAUTH;
        }
        return git_credential_userpass_plaintext_new(out, s.httpCredential->username.c_str(),
                                                     s.httpCredential->password.c_str());
    }
    s.refusal = "the server asks for a login this program does not give";
    git_error_set_str(GIT_ERROR_NET, s.refusal.c_str());
    return GIT_EAUTH;
}

// Called per branch with the server's answer, where a null status means it was updated. Other
// branches are passed over, and 0 lets the push go on even after a refusal, which pushMain then
// reads from `status`.
int updatedReference(const char* refname, const char* status, void* payload) {
    Session& s = *static_cast<Session*>(payload);
    if (refname == nullptr || s.ref != refname) return 0;
    s.reported = true;
    s.status = status != nullptr ? status : "";
    return 0;
}

// Called before the upload with what libgit2 is about to send. The id is noted so that pushMain
// can check afterwards that it was the commit it had read as main.
int negotiated(const git_push_update** updates, std::size_t count, void* payload) {
    Session& s = *static_cast<Session*>(payload);
    for (std::size_t i = 0; i < count; ++i)
        if (updates[i]->dst_refname != nullptr && s.ref == updates[i]->dst_refname) {
            char text[GIT_OID_HEXSZ + 1];
            git_oid_tostr(text, sizeof text, &updates[i]->dst);
            s.offered = text;
        }
    return 0;
}

git_remote_callbacks callbacksFor(Session& session) {
    git_remote_callbacks callbacks = GIT_REMOTE_CALLBACKS_INIT;
    callbacks.certificate_check = checkCertificate;
    callbacks.credentials = giveCredential;
    callbacks.push_update_reference = updatedReference;
    callbacks.push_negotiation = negotiated;
    callbacks.payload = &session;
    return callbacks;
}

std::string hex(const git_oid& id) {
    char text[GIT_OID_HEXSZ + 1];
    git_oid_tostr(text, sizeof text, &id);
    return text;
}

// The server sends its refusal as text, so the two usual wordings are searched for. A hit makes
// the outcome NotFastForward, other refusals make it Failed.
bool isRejection(const std::string& status) {
    return status.find("non-fast-forward") != std::string::npos ||
           status.find("fetch first") != std::string::npos;
}

// The CA file that https trusts as git names it: GIT_SSL_CAINFO, else
// http.sslCAInfo of DIR's configuration (with the user's and the system's).
struct CaFile {
    std::string path;
    std::string from;  // "GIT_SSL_CAINFO" or "http.sslCAInfo"
};

std::optional<CaFile> namedCaFile(git_repository* repo) {
    // The environment wins over the configuration, as in git; a variable set to nothing counts as
    // not set.
    if (const char* env = std::getenv("GIT_SSL_CAINFO"); env != nullptr && *env != '\0')
        return CaFile{env, "GIT_SSL_CAINFO"};
    git_config* config = nullptr;
    if (git_repository_config_snapshot(&config, repo) < 0) return std::nullopt;
    std::optional<CaFile> named;
    git_buf path = GIT_BUF_INIT;
    if (git_config_get_path(&path, config, "http.sslCAInfo") == 0 && path.ptr != nullptr &&
        *path.ptr != '\0')
        named = CaFile{path.ptr, "http.sslCAInfo"};
    // `named` holds its own copy of the path by now, so the buffer can go.
    git_buf_dispose(&path);
    git_config_free(config);
    return named;
}

// libgit2's CA locations belong to the process: the file named for this
// push, else libgit2's own default again once a push named one (Debian's
// libgit2 trusts the system's store, /etc/ssl/certs/ca-certificates.crt).
// "" once they are set; else why the file could not be taken, and then no
// certificate is trusted. The checks of the certificate are never turned off.
std::string trustCaFile(const std::optional<CaFile>& named) {
    // Remembers across pushes of this process that the locations were altered, so a push without a
    // named file puts the default back only when there is something to undo.
    static bool changed = false;
    if (!named) {
        if (changed)
            git_libgit2_opts(GIT_OPT_SET_SSL_CERT_LOCATIONS, "/etc/ssl/certs/ca-certificates.crt",
                             nullptr);
        changed = false;
        return {};
    }
    // Set before the call, so that the next push restores the default even when this file could
    // not be taken.
    changed = true;
    if (git_libgit2_opts(GIT_OPT_SET_SSL_CERT_LOCATIONS, named->path.c_str(), nullptr) == 0)
        return {};
    return "the CA file " + named->path + " (named by " + named->from +
           ") could not be taken: " + gitError(-1);
}

// Why a server's certificate was not taken, with what to do about it.
std::string certificateReason(const Session& s, const std::string& libgit2Reason) {
    return "the certificate of " + s.certificateHost + " is not trusted (" + libgit2Reason +
           "), so nothing was sent to it; " +
           (s.caFile.empty()
                ? "a server whose certificate the site's own CA signed needs that CA's file "
                  "named (git config http.sslCAInfo FILE, or GIT_SSL_CAINFO=FILE)"
                : "the CA file in use is " + s.caFile);
}

}  // namespace

// Problems come back as an outcome with a reason. The order matters: the cases that need no
// network are settled first, and the upload starts only after the server's branch was compared
// with main.
PushResult pushMain(const std::string& dir, const std::string& remoteText) {
    // Declared first and so destroyed last, after the repository and the remote have been freed.
    const Library library;
    PushResult result;
    result.where = shownUrl(remoteText);
    const auto failed = [&result](const std::string& why) {
        result.outcome = PushResult::Outcome::Failed;
        result.reason = why;
        return result;
    };
    git_repository* rawRepo = nullptr;
    // NO_SEARCH takes `dir` itself and does not climb to a parent folder, whose repository could
    // be quite another one.
    int rc = git_repository_open_ext(&rawRepo, dir.c_str(), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr);
    if (rc < 0) return failed("could not open " + dir + ": " + gitError(rc));
    const std::unique_ptr<git_repository, RepoFree> repo(rawRepo);

    git_oid main;
    rc = git_reference_name_to_id(&main, repo.get(), "refs/heads/main");
    // A history without a first commit has no main yet; that is an outcome of its own, not a
    // failure.
    if (rc == GIT_ENOTFOUND) {
        result.outcome = PushResult::Outcome::NoCommit;
        return result;
    }
    if (rc < 0) return failed("could not read main in " + dir + ": " + gitError(rc));
    result.commit = hex(main);

    // A remote of DIR by its name, else a URL or path.
    git_remote* rawRemote = nullptr;
    int validName = 0;
    bool named = false;
    if (git_remote_name_is_valid(&validName, remoteText.c_str()) == 0 && validName != 0) {
        rc = git_remote_lookup(&rawRemote, repo.get(), remoteText.c_str());
        named = rc == 0;
        if (rc < 0 && rc != GIT_ENOTFOUND)
            return failed("could not read the remote " + remoteText + " of " + dir + ": " +
                          gitError(rc));
    }
    std::error_code noPath;
    // Catches a mistyped remote name such as "orign" early: it has no slash or colon and no such
    // path exists, so the message can tell how to add the remote instead of reporting a failed
    // connection.
    if (!named && validName != 0 && remoteText.find_first_of("/:") == std::string::npos &&
        !fs::exists(remoteText, noPath))
        return failed(remoteText + " is no remote of " + dir + " (git -C " + dir + " remote add " +
                      remoteText + " URL), nor a URL or path");
    if (!named) {
        rc = git_remote_create_anonymous(&rawRemote, repo.get(), remoteText.c_str());
        if (rc < 0)
            return failed(result.where + " is neither a remote of " + dir +
                          " nor a URL: " + gitError(rc));
    }
    const std::unique_ptr<git_remote, RemoteFree> remote(rawRemote);
    // A separate push URL takes precedence over the fetch URL, as in git push.
    const char* url = git_remote_pushurl(remote.get());
    if (url == nullptr) url = git_remote_url(remote.get());
    if (url == nullptr) return failed("the remote " + remoteText + " of " + dir + " has no URL");
    if (named) result.where = remoteText + " (" + shownUrl(url) + ")";

    // Where main goes: the remote's push refspec that takes main, else main.
    result.remoteRef = "refs/heads/main";
    if (named) {
        git_strarray specs{};
        if (git_remote_get_push_refspecs(&specs, remote.get()) == 0 && specs.count > 0) {
            bool found = false;
            // The list mixes fetch and push refspecs, so the direction is tested as well. The
            // first push refspec that takes main decides.
            for (std::size_t i = 0; i < git_remote_refspec_count(remote.get()) && !found; ++i) {
                const git_refspec* refspec = git_remote_get_refspec(remote.get(), i);
                if (git_refspec_direction(refspec) != GIT_DIRECTION_PUSH ||
                    !git_refspec_src_matches(refspec, "refs/heads/main"))
                    continue;
                if (git_refspec_force(refspec)) {
                    // The loop is left by a return here, so the names have to be freed on this
                    // path too.
                    git_strarray_dispose(&specs);
                    return failed("the push refspec " + std::string(git_refspec_string(refspec)) +
                                  " of the remote " + remoteText +
                                  " forces the push; the backups never replace commits on the "
                                  "server: remove its +");
                }
                git_buf dst = GIT_BUF_INIT;
                if (git_refspec_transform(&dst, refspec, "refs/heads/main") == 0) {
                    result.remoteRef = dst.ptr;
                    found = true;
                }
                git_buf_dispose(&dst);
            }
            git_strarray_dispose(&specs);
            // The remote has push refspecs but none for main, so falling back to main would go
            // against its configuration.
            if (!found)
                return failed("no push refspec of the remote " + remoteText +
                              " takes the branch main");
        }
    }

    // The callbacks hold a pointer to this object, so it has to stay in place through both the
    // connection and the upload.
    Session session;
    session.url = url;
    session.port = isSshUrl(url) ? sshPort(url) : 22;
    session.ref = result.remoteRef;
    session.dir = dir;
    git_remote_callbacks callbacks = callbacksFor(session);
    // A callback's own refusal explains more than libgit2's general message, so it is preferred
    // when there is one.
    const auto failure = [&](int code, const std::string& what) {
        const std::string why = session.refusal.empty() ? gitError(code) : session.refusal;
        return failed(what + ": " +
                      (session.certificateRefused ? certificateReason(session, why) : why));
    };
    // Only https uses the CA file, so the process-wide setting is left alone for other URLs. It
    // has to be made before the connection.
    if (std::string(url).rfind("https://", 0) == 0) {
        const std::optional<CaFile> ca = namedCaFile(repo.get());
        if (ca) session.caFile = ca->path + " (from " + ca->from + ")";
        if (const std::string why = trustCaFile(ca); !why.empty())
            return failed("could not reach " + result.where + ": " + why);
    }
    // A proxy as git's configuration or the environment names it.
    git_proxy_options proxy = GIT_PROXY_OPTIONS_INIT;
    proxy.type = GIT_PROXY_AUTO;
    rc = git_remote_connect(remote.get(), GIT_DIRECTION_PUSH, &callbacks, &proxy, nullptr);
    if (rc < 0) return failure(rc, "could not reach " + result.where);
    // The server took the helpers' credential when it asked for one.
    if (session.httpCredential) approveCredential(*session.httpCredential, dir);

    // The server's branch as it announced it.
    const git_remote_head** heads = nullptr;
    std::size_t count = 0;
    rc = git_remote_ls(&heads, &count, remote.get());
    if (rc < 0) return failure(rc, "could not list the branches of " + result.where);
    // The id is copied out because the list belongs to the remote, while `there` is still needed
    // after a disconnect. It stays empty when the server has no such branch, and the push then
    // creates it.
    std::optional<git_oid> there;
    for (std::size_t i = 0; i < count; ++i)
        if (result.remoteRef == heads[i]->name) there = heads[i]->oid;
    if (there && git_oid_equal(&*there, &main)) {
        git_remote_disconnect(remote.get());
        result.outcome = PushResult::Outcome::AlreadyThere;
        return result;
    }
    const auto notFastForward = [&](const std::string& why) {
        git_remote_disconnect(remote.get());
        result.outcome = PushResult::Outcome::NotFastForward;
        result.reason = why;
        return result;
    };
    if (there) {
        const std::string tip = shortId(hex(*there));
        git_odb* odb = nullptr;
        bool known = false;
        if (git_repository_odb(&odb, repo.get()) == 0) {
            known = git_odb_exists(odb, &*there) != 0;
            git_odb_free(odb);
        }
        // Ancestry can be worked out only when the server's commit is in the local database. An
        // error gives a negative number, so testing for 1 stops the push in that case as well.
        if (!known || git_graph_descendant_of(repo.get(), &main, &*there) != 1)
            return notFastForward(
                result.remoteRef + " there is at " + tip +
                (known ? ", which main does not follow" : ", a commit this history does not hold"));
    }

    git_push_options options = GIT_PUSH_OPTIONS_INIT;
    options.callbacks = callbacks;
    options.proxy_opts = proxy;
    // Without a leading + the push is not forced, so a server branch that moved since it was
    // listed is not meant to be overwritten.
    const std::string refspec = "refs/heads/main:" + result.remoteRef;
    // git_strarray wants a non-const pointer; `refspec` has to live until the upload returns.
    char* specText = const_cast<char*>(refspec.c_str());
    const git_strarray specs{&specText, 1};
    rc = git_remote_upload(remote.get(), &specs, &options);
    if (rc == GIT_ENONFASTFORWARD) return notFastForward(gitError(rc));
    if (rc < 0) {
        git_remote_disconnect(remote.get());
        return failure(rc, "could not push to " + result.where);
    }
    git_remote_disconnect(remote.get());
    // An upload that returns 0 only means that the exchange went through; whether the branch was
    // updated is known from updatedReference. Silence counts as a failure.
    if (!session.reported)
        return failed(result.where + " did not say whether it took " + result.remoteRef);
    // The refspec names the branch and not the commit, so a backup that moves main after it was
    // read above would send a newer commit than `result.commit` states.
    if (session.offered != result.commit)
        return failed("the push offered " + result.remoteRef + " another commit than main (" +
                      shortId(session.offered) + ")");
    // Tested before the general refusal below, since another history on the server calls for a
    // different answer than, say, a hook that declined.
    if (isRejection(session.status))
        return notFastForward(result.where + " refused it: " + session.status);
    if (!session.status.empty())
        return failed(result.where + " refused " + result.remoteRef + ": " + session.status);
    result.outcome = PushResult::Outcome::Pushed;
    return result;
}

}  // namespace qx84r::history
