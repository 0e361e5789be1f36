-- The trips of one vehicle in a date range, newest first, as one range of
-- this index (its rows end in the id, the list's tie-break): the mileage
-- log filtered by vehicle and month reads only the page it shows.
CREATE INDEX IF NOT EXISTS idx_mileage_entries_vehicle_date ON mileage_entries(vehicle_id, entry_date);
