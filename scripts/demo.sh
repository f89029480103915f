# shellcheck shell=bash
# The demo installation: the demo ERP in the private MariaDB and the settings files beside the
# program, pointing at that database and at the chat service simulator. Sourced by run.sh;
# needs PONTUARO_ROOT, a running MariaDB (scripts/mariadb.sh) and SIM_URL (scripts/sim.sh).

DEMO_SCRAMBLE_KEY=167

# Creates the database "erp" with the demo shop afresh: every run starts from the same shop,
# without the customers an earlier run registered.
demo_load_erp() {
    {
        echo "DROP DATABASE IF EXISTS erp; CREATE DATABASE erp CHARACTER SET latin1; USE erp;"
        cat "$PONTUARO_ROOT/erp/schema.sql" "$PONTUARO_ROOT/erp/demo-data.sql"
    } | mariadb_admin_client --default-character-set=utf8mb4
}

# Writes the settings files into the program's folder:
#   demo_configure FOLDER BUILD_DIR
demo_configure() {
    local folder=$1 build_dir=$2
    printf '[SERVIDOR]\r\nSERVIDOR LOGADO=LOJA\r\n[ATUALIZADOR]\r\nCNPJ=\r\n' >"$folder/ERP.INI"
    printf '%s\n' "$PONTUARO_TEST_DB_PASSWORD" |
        "$build_dir/erp/pontuaro-cfg" --key "$DEMO_SCRAMBLE_KEY" --host 127.0.0.1 \
            --port "$PONTUARO_TEST_DB_PORT" --database erp --user "$PONTUARO_TEST_DB_USER" \
            "$folder/LOJA.CFG"
    if [ ! -f "$folder/Pontuaro.ini" ]; then
        # Owner-only from its creation: it holds the installation's secrets.
        (
            umask 077
            printf '[Servico]\nSimultaneos=20\nTempoInatividade=%s\n[ERP]\nChaveCFG=%s\n' \
                "${DEMO_INACTIVITY_MS:-300000}" "$DEMO_SCRAMBLE_KEY" >"$folder/Pontuaro.ini"
        )
    fi
    # The simulator's port changes at every run; the program fills in the rest of this file.
    printf '[Tparlo Comp]\nEndereço Cliente Web=%s/\n' "$SIM_URL" >"$folder/ConfTParlo.ini"
    cp "$PONTUARO_ROOT/pagescript/js.abr" "$folder/js.abr"
}
