// Hiding secrets in text that the program shows or writes down: every URL and answer goes through
// RedactSecrets before it reaches a log line, a failure record, a report or standard error, so that an access
// token, a key or a password never lands on a screen or in a file that was not meant for it.
#pragma once

#include <string>
#include <string_view>

namespace kc::text {

// What a hidden value is replaced by.
inline constexpr std::string_view kRedacted = "***";

// text with the values of secrets replaced by kRedacted:
// - a URL or form parameter "name=value" whose name is a secret's (access_token, refresh_token, token,
//   client_id, client_secret, secret, password, passwd, pwd, key, apikey, api_key, api-key, appkey, app_key,
//   sign, signature, session_key, session_secret, authorization; any case), its value running up to "&", "#", ";", a
//   blank, a quote,
//   "<", ">", ")" or "," (the Baidu access token of a failing call is the first of these);
// - a JSON member with such a name whose value is a string ("access_token": "…");
// - the value of an "Authorization:" or "Proxy-Authorization:" header line;
// - the password of a URL's user information (http://user:password@host).
// Names count only where a parameter can begin (at the start, after "?", "&", ";", ",", a blank, a quote or a
// bracket), so "monkey=1" keeps its value; the walk goes by whole characters of internal text, so a trail byte
// of a Chinese character never starts a name. Everything else stays byte for byte.
std::string RedactSecrets(std::string_view text);

} // namespace kc::text
