// Finding a WordPress site's API and the way its user and password are let in.
#pragma once

#include "backend/back_end_types.h"
#include "sites/site_config.h"

#include <string>
#include <string_view>

namespace kc::wordpress {

// The REST root a "Link" header names with rel="https://api.w.org/" (any of several links, any order of its
// parts); empty when none does.
std::string RestRootOfLinkHeader(std::string_view link);

// Finds the site's REST API (the home page's Link header; "?rest_route=" where there is none) and XML-RPC, and
// the way in the user has: an application password over REST where the site offers them; otherwise the login
// password over XML-RPC, or, where XML-RPC is switched off, the login form and the REST nonce. The way found is
// kept in the site record for every later call. On failure one line tells apart a wrong password, XML-RPC
// switched off where no application password is possible, an address that is no WordPress site, and a site
// that does not answer.
backend::LoginResult LogIn(sites::SiteConfig& site);

} // namespace kc::wordpress
