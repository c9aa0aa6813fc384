// The day's and the names' tables, written once for both stores: parameters are $1, $2, ... (the
// SQLite store reads them as ?1, ?2, ...).
#pragma once

namespace day_sql {

// The day's seed, drawn at its first ticket; the tickets given for a day; the games of a day in the
// order the table kept them, each under its player; the key holding each folded name.
const char* const tables[] = {
    "CREATE TABLE IF NOT EXISTS day_seeds (day text PRIMARY KEY, seed bigint NOT NULL)",
    "CREATE TABLE IF NOT EXISTS day_tickets (ticket text PRIMARY KEY, day text NOT NULL)",
    // day_games, whose running number each store writes its own way, comes before this index.
    "CREATE INDEX IF NOT EXISTS day_games_by_player ON day_games (day, player, seq)",
    "CREATE TABLE IF NOT EXISTS name_keys (folded text PRIMARY KEY, key text NOT NULL)",
};

const char* const keepSeed = "INSERT INTO day_seeds (day, seed) VALUES ($1, $2) ON CONFLICT DO NOTHING";
const char* const readSeed = "SELECT seed FROM day_seeds WHERE day = $1";
const char* const keepTicket = "INSERT INTO day_tickets (ticket, day) VALUES ($1, $2) ON CONFLICT DO NOTHING";
const char* const ticketDay = "SELECT day FROM day_tickets WHERE ticket = $1";
// seq orders a player's games as the table kept them.
const char* const keepGame = "INSERT INTO day_games (day, id, player) VALUES ($1, $2, $3) ON CONFLICT DO NOTHING";
const char* const gameDay = "SELECT day FROM day_games WHERE id = $1";
const char* const firstGame =
    "SELECT d.id FROM day_games d JOIN games g ON g.id = d.id WHERE d.day = $1 AND d.player = $2"
    " AND NOT g.hidden ORDER BY d.seq LIMIT 1";
// Each player's first game shown, with the best of their later ones.
const char* const table =
    "WITH shown AS (SELECT d.seq, d.player, g.id, g.name, g.score, g.wave FROM day_games d"
    "  JOIN games g ON g.id = d.id WHERE d.day = $1 AND NOT g.hidden),"
    " firsts AS (SELECT player, min(seq) AS seq FROM shown GROUP BY player)"
    " SELECT s.id, s.name, s.score, s.wave,"
    "  (SELECT count(*) FROM shown p WHERE p.player = s.player AND p.seq > s.seq),"
    "  coalesce((SELECT p.score FROM shown p WHERE p.player = s.player AND p.seq > s.seq"
    "   ORDER BY p.score DESC, p.seq LIMIT 1), 0),"
    "  coalesce((SELECT p.wave FROM shown p WHERE p.player = s.player AND p.seq > s.seq"
    "   ORDER BY p.score DESC, p.seq LIMIT 1), 0)"
    " FROM shown s JOIN firsts f ON f.player = s.player AND f.seq = s.seq"
    " ORDER BY s.score DESC, s.seq LIMIT $2";
// Where a player's first game stands among the others' first games.
const char* const rank =
    "WITH shown AS (SELECT d.seq, d.player, g.id, g.score FROM day_games d"
    "  JOIN games g ON g.id = d.id WHERE d.day = $1 AND NOT g.hidden),"
    " firsts AS (SELECT s.seq, s.id, s.score FROM shown s"
    "  JOIN (SELECT player, min(seq) AS seq FROM shown GROUP BY player) f ON f.player = s.player AND f.seq = s.seq)"
    " SELECT 1 + count(o.id) FROM firsts me LEFT JOIN firsts o"
    "  ON o.score > me.score OR (o.score = me.score AND o.seq < me.seq) WHERE me.id = $2 GROUP BY me.id";
const char* const keepName = "INSERT INTO name_keys (folded, key) VALUES ($1, $2) ON CONFLICT DO NOTHING";
const char* const nameKey = "SELECT key FROM name_keys WHERE folded = $1";

}  // namespace day_sql
