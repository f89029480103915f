#!/usr/bin/env bash
# Prints SQL that adds N customers with one credit row each to the demo ERP, for load tests and
# benchmarks, with the codes after the highest one there. Their phones are 9-digit mobile
# numbers 91000-0001, 91000-0002, … that the demo rows and the tests do not use. Run it once per
# database.
#   erp/generate-customers.sh 100000 | mariadb erp
# The numbers come from a cross join of digit rows, not from a recursive query: servers stop
# recursion early (MariaDB after 1000 iterations by default) and MySQL 5 has none.
set -euo pipefail
count=${1:?usage: generate-customers.sh N}
[[ "$count" =~ ^[0-9]+$ ]] || { echo "N must be a whole number" >&2; exit 2; }
count=$((10#$count))
# Beyond this the phones would reach the ones the demo data uses.
max_count=10000000
((count <= max_count)) || { echo "N must be at most $max_count" >&2; exit 2; }

digits="(SELECT 0 AS d UNION ALL SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3 UNION ALL SELECT 4
         UNION ALL SELECT 5 UNION ALL SELECT 6 UNION ALL SELECT 7 UNION ALL SELECT 8
         UNION ALL SELECT 9)"
tables="$digits d0"
number="d0.d"
weight=10
position=1
while ((weight < count)); do
    tables+=",
     $digits d$position"
    number+=" + $weight * d$position.d"
    weight=$((weight * 10))
    position=$((position + 1))
done

# Customer i gets the code right after the table's highest, plus i, whatever step the server's
# codes take (a Galera cluster's nodes hand out every third).
cat <<SQL
SET @pontuaro_base = (SELECT COALESCE(MAX(codigo), 0) FROM cliente);
INSERT INTO cliente (codigo, razao, fantasia, fone1, fone2, ativo, opcao, cidade, data, tipo, usuario, origem_clie)
SELECT @pontuaro_base + i, CONCAT('CLIENTE GERADO ', i), CONCAT('GERADO ', i),
       CONCAT('9', LPAD(1000 + FLOOR(i / 10000), 4, '0'), '-', LPAD(MOD(i, 10000), 4, '0')),
       NULL, 'S', 'CLIENTE', 1 + MOD(i, 2), CURDATE(), 1, 1, 1
FROM (SELECT 1 + $number AS i
      FROM $tables) n
WHERE i <= $count
ORDER BY i;
INSERT INTO creditos (cliente, empresa, credito)
SELECT codigo, 1, 10 * MOD(codigo, 500) FROM cliente WHERE razao LIKE 'CLIENTE GERADO %';
SQL
