<?php
// PHP's built-in server's router for one WordPress site of the test fixture: files of the site's content and
// WordPress's own static files as they are, a PHP file run as the script it is, every other address given to
// index.php (pretty permalinks).
define('ABSPATH', '@SITE@/root/');
$path = urldecode(parse_url($_SERVER['REQUEST_URI'], PHP_URL_PATH));
if (strpos($path, '/wp-content/') === 0) {
    $file = '@SITE@/content/' . substr($path, strlen('/wp-content/'));
    if (is_file($file) && substr($file, -4) !== '.php') {
        return false;
    }
}
$file = ABSPATH . ltrim($path, '/');
if (is_dir($file)) {
    $file = rtrim($file, '/') . '/index.php';
}
if (is_file($file) && substr($file, -4) !== '.php') {
    return false;
}
if (!is_file($file)) {
    $file = ABSPATH . 'index.php';
}
$_SERVER['SCRIPT_FILENAME'] = $file;
$_SERVER['SCRIPT_NAME'] = '/' . substr($file, strlen(ABSPATH));
$_SERVER['PHP_SELF'] = $_SERVER['SCRIPT_NAME'];
chdir(dirname($file));
require $file;
