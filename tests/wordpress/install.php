<?php
// php install.php SITE_FOLDER URL TITLE PERMALINK: installs a fixture site (user admin, password admin123) and
// prints "APP <application password>" when the site lets one be made.
$site = $argv[1];
$url = $argv[2];
define('WP_INSTALLING', true);
$_SERVER['HTTP_HOST'] = parse_url($url, PHP_URL_HOST) . ':' . parse_url($url, PHP_URL_PORT);
$_SERVER['REQUEST_URI'] = '/';
$_SERVER['SERVER_PROTOCOL'] = 'HTTP/1.1';
define('ABSPATH', $site . '/root/');
require ABSPATH . 'wp-config.php';
require_once ABSPATH . 'wp-admin/includes/upgrade.php';
$result = wp_install($argv[3], 'admin', 'admin@example.invalid', true, '', wp_slash('admin123'), 'en_US');
update_option('siteurl', $url);
update_option('home', $url);
update_option('permalink_structure', $argv[4]);
update_option('blog_public', '1');
flush_rewrite_rules();
if (wp_is_application_passwords_available()) {
    $app = WP_Application_Passwords::create_new_application_password($result['user_id'], array('name' => 'courier'));
    if (!is_wp_error($app)) {
        echo "APP " . $app[0] . "\n";
    }
}
