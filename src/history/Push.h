// The history's branch main pushed to a central git server through libgit2:
//
//     const PushResult r = pushMain(dir, "central");   // a remote of DIR
//     const PushResult r = pushMain(dir, "ssh://backup@git.example.org/halls/hall2.git");
//
// REMOTE is a remote configured in DIR (git -C DIR remote add central URL;
// its push refspec, when it has one, names the branch main goes to), else a
// URL or path: file://, a local path, ssh:// or user@host:path, https://.
// ssh checks the server's host key against ~/.ssh/known_hosts (and
// /etc/ssh/ssh_known_hosts) and logs in with the user's agent or the keys
// ~/.ssh/id_ed25519, id_ecdsa and id_rsa; https asks git's credential helpers
// and trusts the CA file git names (GIT_SSL_CAINFO, else http.sslCAInfo),
// else the system's store; a certificate not trusted is refused.
// Nothing is forced: a branch there that is not an ancestor of main is left
// as it is, and main stays as it is here.
#pragma once

#include <string>

namespace qx84r::history {

struct PushResult {
    enum class Outcome {
        Pushed,          // the server reported its branch updated to `commit`
        AlreadyThere,    // the server's branch named `commit` before the push
        NotFastForward,  // the server's branch has commits main lacks; nothing changed there
        NoCommit,        // main has no commit yet: nothing to push
        Failed,          // no connection, a refused host key or login, a refusal of the server
    };
    Outcome outcome = Outcome::Failed;
    std::string commit;     // main's full id (empty for NoCommit)
    std::string remoteRef;  // the branch on the server: "refs/heads/main"
    std::string where;      // the remote as given, with its URL when it is a name
    std::string reason;     // one sentence, for NotFastForward and Failed
};

PushResult pushMain(const std::string& dir, const std::string& remote);

}  // namespace qx84r::history
