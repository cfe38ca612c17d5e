#pragma once

#include <string>

// The signed manifest of a Vexa module release on the update drive. The
// drive's maker signs, beside the release's files, a list of them: the
// release's version and each file's name, size and SHA-256. The instrument
// checks it with the update key before anything reaches the module, so that a
// drive nobody signed cannot put software on the module as root.
//
// The rule: an instrument that carries the update keyring uploads only a
// release whose manifest is signed by a key of that keyring, names the version
// of its directory and matches both files. An instrument without the keyring
// (an older image, a development machine) uploads as before and logs that the
// drive is not verified.
namespace ReleaseManifest {

// The public keys of the drive's signer, the same keyring the apt source
// entry of the drive names with signed-by.
inline const std::string kUpdateKeyring = "/usr/share/keyrings/quarn-update-keyring.gpg";

// Inside each version directory: the manifest and its detached signature.
inline const std::string kManifestName = "Manifest";
inline const std::string kSignatureName = "Manifest.sig";

// Whether the instrument carries the update keyring. Without it, logs that the
// drive is not verified: apt and the upload then work as on older images.
bool keyringInstalled();

// Whether the module release in `versionDirectory` (a path ending in '/'),
// offered as `version`, may be uploaded. Logs its reason either way.
bool allowsUpload(const std::string &versionDirectory, const std::string &version);

// Tests put the instrument's keyring elsewhere; an empty path restores the
// instrument's own. Returns the path it replaces.
std::string setKeyringPath(const std::string &path);

} // namespace ReleaseManifest
