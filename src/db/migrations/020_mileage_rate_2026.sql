-- The 2026 standard business rate. A plain INSERT, run once as a file passes
-- this version: such files hold this rate beside the first migration's, and
-- both rows stay.
INSERT INTO mileage_rates (effective_date, rate_per_mile, rate_type, notes)
    VALUES ('2026-01-01', 0.70, 'standard', 'IRS 2026 Standard Business Mileage Rate');
