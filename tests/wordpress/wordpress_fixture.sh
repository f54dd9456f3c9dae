#!/usr/bin/env bash
# Real WordPress sites for the tests, on loopback: Debian's wordpress package served by PHP's built-in server,
# over a MariaDB of their own (a private data folder and socket, no network port).
#   tests/wordpress/wordpress_fixture.sh start DIR   sets up and starts them, writes DIR/sites.env, prints it
#   tests/wordpress/wordpress_fixture.sh stop DIR    stops them and removes DIR
#   tests/wordpress/wordpress_fixture.sh check       exit 0 when everything needed is installed, else one line why
#   tests/wordpress/wordpress_fixture.sh fixture DIR  as start, but where the packages are missing it writes the
#                                                     reason into DIR/sites.env and succeeds (ctest's fixture),
#                                                     unless KC_REQUIRE_WORDPRESS=1 asks for the sites
# When the sites do not start, the tail of every log of theirs goes to standard error.
# The sites (user admin, login password admin123):
#   A  plain permalinks, WP_ENVIRONMENT_TYPE=local: application passwords work over http (KC_WP_A_APP_PASSWORD)
#   B  pretty permalinks (/%postname%/), production: only the login password works (XML-RPC, or the login form)
#   C  like B, with XML-RPC switched off, as security plugins do, and a thousand categories more
set -euo pipefail
# mariadbd lives in /usr/sbin, which a plain user's or a bare CI's PATH may lack.
export PATH=$PATH:/usr/sbin:/sbin
here=$(cd "$(dirname "$0")" && pwd)
wordpress=/usr/share/wordpress

check() {
  local missing=()
  [ -f "$wordpress/wp-settings.php" ] || missing+=("wordpress")
  command -v php >/dev/null 2>&1 || missing+=("php-cli")
  command -v mariadbd >/dev/null 2>&1 || missing+=("mariadb-server")
  command -v mariadb-install-db >/dev/null 2>&1 || missing+=("mariadb-server")
  # PHP is asked for each extension itself: a pipe into grep -q would fail now and then under pipefail, when
  # grep stops reading before php has written its whole list.
  php_has mysqli || missing+=("php-mysql")
  # XML-RPC parses with PHP's xml extension; without it WordPress answers every XML-RPC call with a fault.
  php_has xml || missing+=("php-xml")
  [ -d "$wordpress/wp-content/themes/twentytwentythree" ] || missing+=("wordpress-theme-twentytwentythree")
  if [ ${#missing[@]} -gt 0 ]; then
    echo "real WordPress not available: missing ${missing[*]} (scripts/install-deps.sh installs them)"
    return 1
  fi
}

php_has() {
  php -r "exit(extension_loaded('$1') ? 0 : 1);" >/dev/null 2>&1
}

# The last lines of every log of the sites, on standard error, for a start that failed.
show_logs() {
  local log
  for log in "$dir"/*.log "$dir"/*/*.log; do
    [ -f "$log" ] || continue
    echo "== $log" >&2
    tail -n 20 "$log" >&2
  done
}

report_failed_start() {
  [ "$1" -eq 0 ] && return
  echo "the WordPress sites did not start (status $1)" >&2
  show_logs
}

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()'
}

# site NAME PORT PERMALINK ENVIRONMENT XMLRPC(on|off)
make_site() {
  local name=$1 port=$2 permalink=$3 environment=$4 xmlrpc=$5
  local site=$dir/$name url=http://127.0.0.1:$2
  mkdir -p "$site/root" "$site/content/uploads" "$site/content/mu-plugins"
  for entry in "$wordpress"/*; do
    case "$(basename "$entry")" in wp-config.php | wp-content) continue ;; esac
    ln -s "$entry" "$site/root/$(basename "$entry")"
  done
  ln -s "$wordpress/wp-content/themes" "$site/content/themes"
  ln -s "$wordpress/wp-content/plugins" "$site/content/plugins"
  if [ "$xmlrpc" = off ]; then
    printf "<?php\nadd_filter('xmlrpc_enabled', '__return_false');\n" >"$site/content/mu-plugins/no-xmlrpc.php"
  fi
  cat >"$site/root/wp-config.php" <<PHP
<?php
define('DB_NAME', 'wp_$name');
define('DB_USER', 'root');
define('DB_PASSWORD', '');
define('DB_HOST', 'localhost:$dir/db.sock');
define('DB_CHARSET', 'utf8mb4');
define('DB_COLLATE', '');
define('WP_CONTENT_DIR', '$site/content');
define('WP_CONTENT_URL', '$url/wp-content');
define('WP_ENVIRONMENT_TYPE', '$environment');
define('AUTH_KEY', '$name-1'); define('SECURE_AUTH_KEY', '$name-2'); define('LOGGED_IN_KEY', '$name-3');
define('NONCE_KEY', '$name-4'); define('AUTH_SALT', '$name-5'); define('SECURE_AUTH_SALT', '$name-6');
define('LOGGED_IN_SALT', '$name-7'); define('NONCE_SALT', '$name-8');
define('AUTOMATIC_UPDATER_DISABLED', true);
define('WP_AUTO_UPDATE_CORE', false);
define('DISABLE_WP_CRON', true);
\$table_prefix = 'wp_';
if (!defined('ABSPATH')) define('ABSPATH', '$site/root/');
require_once ABSPATH . 'wp-settings.php';
PHP
  sed -e "s|@SITE@|$site|g" "$here/router.php" >"$site/router.php"
  mariadb --socket="$dir/db.sock" -uroot -e "CREATE DATABASE wp_$name CHARACTER SET utf8mb4"
  local app
  app=$(php "$here/install.php" "$site" "$url" "WordPress $name" "$permalink" 2>"$site/install.log" | sed -n 's/^APP //p')
  # A session of its own: the server forks its workers, and stop ends them all through the session's group.
  PHP_CLI_SERVER_WORKERS=4 nohup setsid php -S "127.0.0.1:$port" -t "$site/root" "$site/router.php" \
    >"$site/server.log" 2>&1 &
  echo $! >"$site/server.pid"
  echo "KC_WP_${name}_URL=$url" >>"$dir/sites.env"
  echo "KC_WP_${name}_APP_PASSWORD=$app" >>"$dir/sites.env"
}

start() {
  check
  mkdir -p "$dir"
  trap 'report_failed_start $?' EXIT
  dir=$(cd "$dir" && pwd)
  : >"$dir/sites.env"
  # No host name lookups: a fresh machine's or a container's host name may resolve nowhere, and the server is
  # reached by its socket alone.
  mariadb-install-db --datadir="$dir/db" --auth-root-authentication-method=normal --skip-test-db \
    --skip-name-resolve --force --user="$(id -un)" \
    >"$dir/db-install.log" 2>&1
  nohup mariadbd --no-defaults --datadir="$dir/db" --socket="$dir/db.sock" --skip-networking --skip-name-resolve \
    --user="$(id -un)" --pid-file="$dir/db.pid" >"$dir/db.log" 2>&1 &
  # A first start sets up its tables, slowly on a loaded machine: up to half a minute.
  for _ in $(seq 1 300); do
    mariadb --socket="$dir/db.sock" -uroot -e 'SELECT 1' >/dev/null 2>&1 && break
    sleep 0.1
  done
  make_site A "$(free_port)" "" local on
  make_site B "$(free_port)" "/%postname%/" production on
  make_site C "$(free_port)" "/%postname%/" production off
  # Site C holds a thousand categories more (a hundred parents of nine children each), straight into its tables: a
  # tree the REST API gives a hundred at a time.
  mariadb --socket="$dir/db.sock" -uroot wp_C -e "
    INSERT INTO wp_terms (term_id, name, slug, term_group)
      SELECT 1000 + seq, CONCAT('批量分类 ', seq), CONCAT('batch-', seq), 0 FROM seq_1_to_1000;
    INSERT INTO wp_term_taxonomy (term_taxonomy_id, term_id, taxonomy, description, parent, count)
      SELECT 1000 + seq, 1000 + seq, 'category', '', IF(seq % 10 = 1, 0, 1000 + seq - ((seq - 1) % 10)), 0
      FROM seq_1_to_1000;
    DELETE FROM wp_options WHERE option_name = 'category_children';"
  # Each server answers before the tests start.
  while IFS='=' read -r key value; do
    case "$key" in *_URL)
      for _ in $(seq 1 100); do
        curl -s -o /dev/null "$value/" 2>/dev/null && break
        sleep 0.1
      done ;;
    esac
  done <"$dir/sites.env"
  cat "$dir/sites.env"
}

stop() {
  [ -d "$dir" ] || return 0
  for pid in "$dir"/*/server.pid; do
    [ -f "$pid" ] || continue
    kill -- "-$(cat "$pid")" 2>/dev/null || kill "$(cat "$pid")" 2>/dev/null || true
  done
  [ -f "$dir/db.pid" ] && kill "$(cat "$dir/db.pid")" 2>/dev/null || true
  for _ in $(seq 1 50); do
    [ -S "$dir/db.sock" ] || break
    sleep 0.1
  done
  rm -rf "$dir"
}

case "${1:-}" in
check) check ;;
fixture)
  dir=${2:?folder}
  mkdir -p "$dir"
  if ! why=$(check); then
    echo "KC_WP_UNAVAILABLE=$why" >"$dir/sites.env"
    echo "$why"
    [ "${KC_REQUIRE_WORDPRESS:-}" = 1 ] && exit 1
    exit 0
  fi
  start ;;
start) dir=${2:?folder}; start ;;
stop) dir=${2:?folder}; stop ;;
*) echo "usage: $0 start DIR | stop DIR | check" >&2; exit 2 ;;
esac
