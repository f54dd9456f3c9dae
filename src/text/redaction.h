// Hiding secrets in text that the program shows or writes down: every URL and answer goes through
// RedactSecrets before it reaches a log line, a failure record, a report or standard error, so that an access
// token, a key or a password never lands on a screen or in a file that was not meant for it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kc::text {

// What a hidden value is replaced by.
inline constexpr std::string_view kRedacted = "***";

// text with the values of secrets replaced by kRedacted:
// - every value registered with SetSecretValues, in each form below (RedactSecretValues);
// - a URL or form parameter "name=value" whose name is a secret's (access_token, refresh_token, token,
//   client_id, client_secret, secret, secret_key, secretkey, app_secret, appsecret, api_secret, password,
//   passwd, pwd, safecode, key, apikey, api_key, api-key, appkey, app_key, sign, signature, session_key,
//   session_secret, authorization; any case), its value running up to "&", "#", ";", a blank, a quote,
//   "<", ">", ")" or "," (the Baidu access token of a failing call is the first of these);
// - a JSON member with such a name whose value is a string ("access_token": "…");
// - the value of an "Authorization:" or "Proxy-Authorization:" header line;
// - the password of a URL's user information (http://user:password@host).
// Names count only where a parameter can begin (at the start, after "?", "&", ";", ",", a blank, a quote or a
// bracket), so "monkey=1" keeps its value; the walk goes by whole characters of internal text, so a trail byte
// of a Chinese character never starts a name. Everything else stays byte for byte.
std::string RedactSecrets(std::string_view text);

// Values shorter than this (in bytes) are not hidden by their value: "123" or "abc" would take ordinary words
// and numbers with them. Their names still hide them where a name stands before them.
inline constexpr std::size_t kShortestSecretValue = 4;

// Registers the secret values of one owner (a settings file's path, a run): the passwords, security codes,
// tokens and keys the program holds. Each call replaces what the same owner registered before; values of all
// owners are hidden. Internal text; any thread.
void SetSecretValues(std::string_view owner, const std::vector<std::string>& values);
// Forgets every registered value (tests).
void ClearSecretValues();

// text with every registered value replaced by kRedacted, wherever it stands and whoever's text carries it, in
// each form a value can take on its way through a shop or a service and back: as internal text and as UTF-8;
// each byte as it is, percent-encoded (either case, and once more as "%25XX"), a blank as "+", HTML-escaped
// ("&amp;", "&quot;", "&#39;", …) and JSON-escaped ("\"", "\/", "\u00XX"); and its characters as JSON's
// "\uXXXX" escapes. Works on bytes, so internal text and UTF-8 alike.
std::string RedactSecretValues(std::string_view text);

// Whether a key of a settings file holds a secret: one holding "密码" or "安全码", or one whose name ends in
// key, token, secret, password, passwd or pwd (any case: "编辑框百度推送Token", "编辑框IndexNowKey").
bool IsSecretSettingName(std::string_view key);

// The values of the secret keys of a settings file's image (its lines "key=value", every section), without
// values that are empty, shorter than kShortestSecretValue or the key's own name (a security code left at its
// placeholder "安全码").
std::vector<std::string> SecretSettingValues(std::string_view image);

} // namespace kc::text
