# shellcheck shell=bash
# The accounts of the tests' and the demo's servers, shared by scripts/mariadb.sh and
# scripts/galera.sh. Sourced.

# Prints the SQL that leaves root on the server's socket only, drops anonymous users and makes
# the program's user "pontuaro"@"127.0.0.1" with PASSWORD and every right on the demo database
# "erp" and the tests' "pontuaro_*" ones, and nothing else.
#   pontuaro_accounts_sql PASSWORD | mariadb ... -uroot
pontuaro_accounts_sql() {
    cat <<SQL
SET @drops = (SELECT GROUP_CONCAT(CONCAT("'", user, "'@'", host, "'")) FROM mysql.user
              WHERE (user = 'root' AND host <> 'localhost') OR user = '');
SET @sql = IF(@drops IS NULL, 'DO 0', CONCAT('DROP USER ', @drops));
PREPARE dropRoot FROM @sql;
EXECUTE dropRoot;
DROP USER IF EXISTS 'pontuaro'@'127.0.0.1';
CREATE USER 'pontuaro'@'127.0.0.1' IDENTIFIED BY '$1';
GRANT ALL PRIVILEGES ON \`erp\`.* TO 'pontuaro'@'127.0.0.1';
GRANT ALL PRIVILEGES ON \`pontuaro\\_%\`.* TO 'pontuaro'@'127.0.0.1';
FLUSH PRIVILEGES;
SQL
}
