-- A game sent again with the ticket its own run handed on (its answer was
-- lost, or its removal from the outbox was) is found by that ticket.
CREATE INDEX runs_by_next_ticket ON runs (next_ticket);
