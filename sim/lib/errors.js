'use strict';

/**
 * A request the simulator refuses. The HTTP layer answers it with `status` and a JSON body
 * `{"error": message}`; the refusal is checked before anything changes, so a refused request
 * leaves the simulated service as it was.
 */
class RequestError extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

const badRequest = (message) => new RequestError(400, message);
const notFound = (message) => new RequestError(404, message);
const conflict = (message) => new RequestError(409, message);

module.exports = { RequestError, badRequest, notFound, conflict };
