# Sourced by the benchmark's scripts (bench.sh, roundtrips.sh), from the repository's root:
# the demo workshop's database and the stand-in's scenario of N recorded spans.

# The demo workshop with a shift on every weekday and three employees on it, in a new database
# `target` (a file for the embedded engine, or host/port:path on a server), made by `user`
# (default SYSDBA, with `password` where a server asks for one), who owns its tables.
make_database() {
    local target="$1" user="${2:-SYSDBA}" password="${3:-}"
    local credentials="USER '$user'"
    [ -z "$password" ] || credentials+=" PASSWORD '$password'"
    {
        echo "SET NAMES UTF8;"
        echo "CREATE DATABASE '$target' $credentials DEFAULT CHARACTER SET ISO8859_1;"
        cat tests/sql/schema.sql
        echo "COMMIT;"
        cat tools/demo/workshop.sql
        cat <<'SQL'
INSERT INTO SCHICHTEN (SCSCHICHT, SCTAG, SCVON, SCBIS, SCP1VON, SCP1BIS, SCP1BEZ, SCP2VON, SCP2BIS, SCP2BEZ, SCUEVOR, SCUENACH, SCUEKENNZ)
    SELECT 'BENCH', r.RDB$RELATION_ID, 7.0, 16.0, 9.0, 9.25, 1, 12.0, 12.5, 0, 7.0, 16.0, 'UE1'
    FROM RDB$RELATIONS r WHERE r.RDB$RELATION_ID BETWEEN 1 AND 7;
INSERT INTO DIENSTPL (DPMINUMM, DPDATUM, DPSCHICHT) VALUES ('1001', '2000-01-01', 'BENCH');
INSERT INTO DIENSTPL (DPMINUMM, DPDATUM, DPSCHICHT) VALUES ('1002', '2000-01-01', 'BENCH');
INSERT INTO DIENSTPL (DPMINUMM, DPDATUM, DPSCHICHT) VALUES ('1003', '2000-01-01', 'BENCH');
COMMIT;
SQL
    } | isql-fb -q -user "$user" >/dev/null
}

# N spans, two a day per employee: a morning cut at the overtime boundary and an afternoon;
# and the three employees' start states.
make_scenario() {
    awk -v n="$1" 'function civil(z,   era, doe, yoe, y, doy, mp, d, m) {
            z += 719468; era = int(z / 146097); doe = z - era * 146097
            yoe = int((doe - int(doe / 1460) + int(doe / 36524) - int(doe / 146096)) / 365)
            y = yoe + era * 400; doy = doe - (365 * yoe + int(yoe / 4) - int(yoe / 100))
            mp = int((5 * doy + 2) / 153); d = doy - int((153 * mp + 2) / 5) + 1
            m = mp < 10 ? mp + 3 : mp - 9
            return sprintf("%04d-%02d-%02d", y + (m <= 2), m, d)
        }
        BEGIN {
            printf "{\"zeiten\":["
            for (i = 0; i < n; i++) {
                day = civil(11323 + int(i / 6))   # from 2001-01-01
                morning = i % 2 == 0
                printf "%s{\"ANFANG\":\"%s %s\",\"ENDE\":\"%s %s\",\"MINUMM\":\"100%d\",", \
                    (i ? "," : ""), day, morning ? "06:30:00" : "13:00:00", \
                    day, morning ? "12:45:00" : "16:45:00", 1 + int(i / 2) % 3
                printf "\"TANUMM\":\"%s\",\"OFNUMM\":null,\"ANUMM\":\"A26-101\",", \
                    morning ? "FERT" : "MONT"
                printf "\"BEMERKUNG\":\"Serie %d\",\"KENNZEICHEN\":\"B\"}\n", i
            }
            printf "],\"mitzeiten\":["
            for (e = 1; e <= 3; e++)
                printf "%s{\"LASTTS\":\"2030-01-01 07:00:00\",\"MINUMM\":\"100%d\",\"MIARBSTART\":\"2030-01-01 06:58:00\",\"MITATSTART\":null}", \
                    (e > 1 ? "," : ""), e
            print "]}"
        }'
}
