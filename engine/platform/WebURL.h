#pragma once
// URL text for the web view: the scheme of a URL, percent-encoded paths, the base URL of
// loaded HTML and data, file URLs, and which local files a page may be loaded from. Every
// URL here comes from outside (a page, a caller's text), so nothing assumes it is well
// formed.

#include <string>
#include <vector>

namespace ge2d::web {

// The scheme in lower case ("http"), or empty when the text has none.
std::string urlScheme(const std::string& url);
// Every byte but the unreserved characters and '/' as %XX.
std::string percentEncodePath(const std::string& path);
// %XX escapes decoded; false on a bad escape or an encoded zero byte.
bool percentDecode(const std::string& text, std::string* out);
// The base URL of HTML and data: an absolute text as it is, a relative one under the
// resource root ("/" between); the whole path percent-encoded (keeping '/'); ending in "/".
std::string baseURLFor(const std::string& text, const std::string& resourceRoot);
// "file://" and the encoded absolute path.
std::string fileURLForPath(const std::string& absolutePath);
// The absolute path a "file:" URL names (no host, or "localhost"); false for anything else.
bool filePathFromURL(const std::string& url, std::string* path);
// True when the path, with "." and ".." and links resolved, lies inside one of the folders.
bool isInsideFolders(const std::string& path, const std::vector<std::string>& folders);

}  // namespace ge2d::web
