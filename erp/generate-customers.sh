#!/usr/bin/env bash
# Prints SQL that adds N customers with one credit row each to the demo ERP, for load tests and
# benchmarks. Their phones are 9-digit mobile numbers 9XXXX-XXXX that the demo rows do not use.
#   erp/generate-customers.sh 100000 | mariadb erp
set -euo pipefail
count=${1:?usage: generate-customers.sh N}
[[ "$count" =~ ^[0-9]+$ ]] || { echo "N must be a whole number" >&2; exit 2; }
cat <<SQL
INSERT INTO cliente (razao, fantasia, fone1, fone2, ativo, opcao, cidade, data, tipo, usuario, origem_clie)
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $count)
SELECT CONCAT('CLIENTE GERADO ', i), CONCAT('GERADO ', i),
       CONCAT('9', LPAD(1000 + FLOOR(i / 10000), 4, '0'), '-', LPAD(MOD(i, 10000), 4, '0')),
       NULL, 'S', 'CLIENTE', 1 + MOD(i, 2), CURDATE(), 1, 1, 1
FROM n;
INSERT INTO creditos (cliente, empresa, credito)
SELECT codigo, 1, 10 * MOD(codigo, 500) FROM cliente WHERE razao LIKE 'CLIENTE GERADO %';
SQL
